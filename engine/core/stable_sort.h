#pragma once
// A stable sort in place for the short lists sorted during a frame (a dozen tanks): the same
// order std::stable_sort gives, without the temporary buffer std::stable_sort allocates.

#include <iterator>
#include <utility>

namespace vorx {

/// Sorts [first, last) by `less`, keeping the order of equal elements. Quadratic: for short
/// ranges only.
template <class It, class Less>
void InsertionSortStable(It first, It last, Less less) {
    if (first == last) return;
    for (It i = std::next(first); i != last; ++i) {
        auto value = std::move(*i);
        It j = i;
        // Moves past greater elements only, so an equal one stays ahead.
        for (; j != first && less(value, *std::prev(j)); --j)
            *j = std::move(*std::prev(j));
        *j = std::move(value);
    }
}

}  // namespace vorx
