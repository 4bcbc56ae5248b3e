// Who gets a mixer channel when every channel is taken.

#include "engine/audio/channel_budget.h"

#include <gtest/gtest.h>

namespace vorx {
namespace {

// Checks which channel ChannelBudget hands out, without playing a sound: each test fills a budget
// through Acquire, then reads the returned Grant and busyCount. Free channels go first; once all
// are busy, priority decides, then age.
TEST(AudioChannelBudget, FreeChannelsFirstInOrder) {
    ChannelBudget budget(3);
    for (int i = 0; i < 3; ++i) {
        const ChannelBudget::Grant g = budget.Acquire(10);
        EXPECT_EQ(g.channel, i);
        EXPECT_FALSE(g.stolen);
    }
    EXPECT_EQ(budget.busyCount(), 3);
    budget.Release(1);
    EXPECT_EQ(budget.Acquire(0).channel, 1);  // a free channel, whatever the priority
    budget.Release(-1);                       // ignored
    // Three channels are numbered 0 to 2, so 3 is just past the end and must leave the count
    // alone.
    budget.Release(3);
    EXPECT_EQ(budget.busyCount(), 3);
}

TEST(AudioChannelBudget, AFullBudgetStealsTheLeastImportantThenTheOldest) {
    // Channels hold priorities 50, 20, 20, 80 started in that order.
    struct Case {
        const char* what;
        int priority;
        int channel;  // -1: dropped
    };
    const Case cases[] = {
        {"lowest priority goes, oldest of the two at 20", 60, 1},
        {"equal to the lowest still steals it", 20, 1},
        {"below every playing sound is dropped", 10, -1},
        {"the most important takes the lowest too", 255, 1},
    };
    for (const Case& c : cases) {
        ChannelBudget budget(4);
        for (int p : {50, 20, 20, 80})
            budget.Acquire(p);
        // For 60, channels 1 and 2 tie at the lowest priority, 20, and 1 started first, so it is
        // taken.
        const ChannelBudget::Grant g = budget.Acquire(c.priority);
        EXPECT_EQ(g.channel, c.channel) << c.what;
        EXPECT_EQ(g.stolen, c.channel >= 0) << c.what;
        // A steal replaces one sound and a drop changes nothing, so both leave four busy.
        EXPECT_EQ(budget.busyCount(), 4) << c.what;
    }
}

TEST(AudioChannelBudget, AStolenChannelIsTheNewestAfterwards) {
    ChannelBudget budget(2);
    budget.Acquire(5);                        // 0
    budget.Acquire(5);                        // 1
    // With equal priorities only age decides; the steal must renew channel 0's age, or the next
    // Acquire would pick it again.
    EXPECT_EQ(budget.Acquire(5).channel, 0);  // oldest
    EXPECT_EQ(budget.Acquire(5).channel, 1);  // now 1 is the oldest
    EXPECT_EQ(budget.Acquire(5).channel, 0);
    budget.ReleaseAll();
    EXPECT_EQ(budget.busyCount(), 0);
    EXPECT_EQ(ChannelBudget(0).Acquire(255).channel, -1);
}

}  // namespace
}  // namespace vorx
