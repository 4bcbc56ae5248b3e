#include "game/frontend/maintainer.h"

#include <gtest/gtest.h>

namespace vorx {
namespace {

TEST(Maintainer, PlaceStringifier) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"1", "1st"}, Case{"2", "2nd"}, Case{"3", "3rd"}, Case{"4", "4th"},
                          Case{"10", "10th"}, Case{"11", "11th"}, Case{"12", "12th"}, Case{"13", "13th"},
                          Case{"21", "21st"}, Case{"22", "22nd"}, Case{"0", "NONE"}, Case{"", "NONE"},
                          Case{"x", "NONE"}})
        EXPECT_EQ(Maintainer::PlaceStringifier(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vorx
