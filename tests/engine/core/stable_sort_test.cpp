#include "engine/core/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vorx {
namespace {

// Against std::stable_sort: the same order, ties included (each element carries its original
// position, which the comparison does not look at).
TEST(InsertionSortStable, GivesStableSortsOrder) {
    const std::vector<std::vector<int>> cases = {
        {},
        {5},
        {1, 2, 3, 4},
        {4, 3, 2, 1},
        {2, 2, 2, 2, 2},
        {3, 1, 3, 1, 2, 3, 1, 2},
        {0, 7, 0, 7, 0, 7, 7, 0, 3, 3, 0, 12},
    };
    auto byKeyDescending = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return a.first > b.first;
    };
    for (const auto& keys : cases) {
        std::vector<std::pair<int, int>> items;
        for (int i = 0; i < static_cast<int>(keys.size()); ++i)
            items.emplace_back(keys[static_cast<size_t>(i)], i);
        auto expected = items;
        std::stable_sort(expected.begin(), expected.end(), byKeyDescending);
        InsertionSortStable(items.begin(), items.end(), byKeyDescending);
        EXPECT_EQ(items, expected) << "case of " << keys.size() << " keys";
    }
}

}  // namespace
}  // namespace vorx
