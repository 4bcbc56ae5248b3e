// The seedable generator: whole-number and float ranges, and reproducible sequences.

#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace vorx {
namespace {

// The generator is process-wide: leave it as the test found it.
class CoreRandom : public ::testing::Test {
protected:
    void SetUp() override { m_saved = Random::state(); }
    void TearDown() override { Random::SetState(m_saved); }

private:
    Random::State m_saved{};
};

TEST_F(CoreRandom, IntRangeCoversEveryValueButTheUpperBound) {
    struct Case {
        int min, maxExclusive;
    };
    const Case cases[] = {{0, 2}, {0, 10}, {-5, 5}, {3, 4}, {-3, -1}, {0, 12}};
    Random::InitState(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.maxExclusive << ")");
        std::set<int> seen;
        for (int i = 0; i < 4000; ++i) {
            int v = Random::Range(c.min, c.maxExclusive);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.maxExclusive);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.maxExclusive - c.min);
    }
    // Empty ranges give the lower bound.
    EXPECT_EQ(Random::Range(7, 7), 7);
    EXPECT_EQ(Random::Range(5, 3), 5);
    // A span wider than the int range neither overflows nor leaves it.
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        int v = Random::Range(-2000000000, 2000000000);
        ASSERT_GE(v, -2000000000);
        ASSERT_LT(v, 2000000000);
        (v < 0 ? negative : positive) = true;
    }
    EXPECT_TRUE(negative && positive);
    EXPECT_LT(Random::Range(INT_MIN, INT_MAX), INT_MAX);
}

TEST_F(CoreRandom, SameSeedGivesTheSameSequence) {
    auto draw = [] {
        std::vector<float> out;
        for (int i = 0; i < 100; ++i) {
            out.push_back(static_cast<float>(Random::Range(0, 1000)));
            out.push_back(Random::Range(-5.0f, 5.0f));
        }
        return out;
    };
    Random::InitState(42);
    const std::vector<float> first = draw();
    Random::InitState(42);
    EXPECT_EQ(draw(), first);
    Random::InitState(43);
    EXPECT_NE(draw(), first);

    Random::InitState(42);
    draw();
    const Random::State mid = Random::state();
    const std::vector<float> after = draw();
    Random::SetState(mid);
    EXPECT_EQ(draw(), after);
}

TEST_F(CoreRandom, FloatRangeStaysWithinBothEndsAndReachesThem) {
    struct Case {
        float min, max;
    };
    // Ranges where min + (max - min) misses max by rounding, one way or the other.
    const Case cases[] = {{0, 1},      {-0.7f, 0.9f}, {-10, -3.7f},
                          {-360, 360}, {2.5f, 2.5f},  {0.1f, 0.3f}};
    // Generator states whose next output maps to 0 and to 1 exactly.
    const Random::State lowest{0, 1, 2, 0};
    const Random::State highest{0, 1, 2, 0x7FFFF0};
    Random::InitState(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "]");
        for (int i = 0; i < 20000; ++i) {
            float v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
        }
        const Random::State keep = Random::state();
        Random::SetState(lowest);
        EXPECT_EQ(Random::Range(c.min, c.max), c.min);
        Random::SetState(highest);
        EXPECT_EQ(Random::Range(c.min, c.max), c.max);
        Random::SetState(keep);
    }
    Random::SetState(lowest);
    EXPECT_EQ(Random::value(), 0.0f);
    Random::SetState(highest);
    EXPECT_EQ(Random::value(), 1.0f);
}

}  // namespace
}  // namespace vorx
