/*
 * Pins the table of bot names: its size, its first ten entries, its repeats and the characters in
 * its text. Both tests just read the table, so an edit to it means updating the exact counts here.
 */
#include "game/match/bot_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

namespace vorx {
namespace {

TEST(BotNames, PoolHasTheIntendedShape) {
    ASSERT_EQ(kBotNames.size(), 1182u);

    const std::array<std::string_view, 10> head = {"Marine",  "Venita", "Kristal", "Vera",
                                                   "Cecil",   "Malik",  "Elane",   "Edison",
                                                   "Estella", "Halina"};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), kBotNames.begin()));

    std::map<std::string_view, std::vector<std::size_t>> slots;
    // Slots are visited in ascending order, so the later subtraction at[1] - at[0] cannot wrap
    // around.
    for (std::size_t i = 0; i < kBotNames.size(); ++i)
        slots[kBotNames[i]].push_back(i);
    EXPECT_EQ(slots.size(), 1170u);

    // Every repeat must be a deliberate pair, spread out rather than side by side.
    std::size_t pairs = 0;
    for (const auto& [name, at] : slots) {
        EXPECT_LE(at.size(), 2u) << name;
        if (at.size() == 2) {
            ++pairs;
            EXPECT_GT(at[1] - at[0], 1u) << name << " repeats in adjacent slots";
        }
    }
    // The counts agree: 1170 distinct names plus 12 second copies fill 1182 slots.
    EXPECT_EQ(pairs, 12u);
}

TEST(BotNames, EveryNameFitsTheNameplate) {
    std::size_t longest = 0;
    for (std::string_view name : kBotNames) {
        ASSERT_FALSE(name.empty());
        longest = std::max(longest, name.size());
        EXPECT_NE(name.front(), ' ') << '"' << name << '"';
        EXPECT_NE(name.back(), ' ') << '"' << name << '"';
        EXPECT_EQ(name.find("  "), std::string_view::npos) << '"' << name << '"';
        // Printable ASCII means one byte per character, so size() is also the length in
        // characters.
        EXPECT_TRUE(
            std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
            << '"' << name << '"';
    }
    // An exact match, so removing the longest name fails as well as adding a longer one.
    EXPECT_EQ(longest, 22u);
}

}  // namespace
}  // namespace vorx
