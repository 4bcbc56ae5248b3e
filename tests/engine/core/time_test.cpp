// Frame timing: the fixed-step accumulator, the frame cap and the time scale.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/core/time.h"

namespace vorx::coretest {
namespace {

class CoreTime : public CoreTest {
protected:
    /// A probe that counts fixed steps and checks the clock as FixedUpdate sees it.
    void CountFixedSteps() {
        Probe* p = CreateProbe("p");
        p->onFixedUpdate = [this] {
            ++fixedSteps;
            fixedDeltaSeen = Time::deltaTime();
            inFixedStepSeen = Time::inFixedTimeStep();
        };
    }
    int fixedSteps = 0;
    float fixedDeltaSeen = 0;
    bool inFixedStepSeen = false;
};

TEST_F(CoreTime, FixedStepsFollowGameTimeWhateverTheFrameRate) {
    struct Case {
        double frame;
        int frames;
        int fixedSteps;
    };
    // One second of frames is 50 fixed steps at any frame rate; 0.9 s is 45.
    const Case cases[] = {{1.0 / 60, 60, 50}, {0.02, 50, 50},    {0.05, 20, 50},
                          {1.0 / 30, 30, 50}, {0.001, 1000, 50}, {0.3, 3, 45}};
    CountFixedSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        fixedSteps = 0;
        float before = Time::time();
        Frames(c.frames, c.frame);
        EXPECT_EQ(fixedSteps, c.fixedSteps);
        EXPECT_NEAR(Time::time() - before, c.frames * c.frame, 1e-5);
    }
    EXPECT_FLOAT_EQ(fixedDeltaSeen, 0.02f);
    EXPECT_TRUE(inFixedStepSeen);
    EXPECT_FALSE(Time::inFixedTimeStep());
    EXPECT_NEAR(Time::deltaTime(), 0.3f, 1e-6);
}

TEST_F(CoreTime, LongFramesAreCappedByMaximumDeltaTime) {
    CountFixedSteps();
    engine.Step(1.0);
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
    EXPECT_NEAR(Time::time(), 1.0 / 3, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 1.0 / 3, 1e-6);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.0f);
    EXPECT_EQ(fixedSteps, 16);  // 0.32 s; the rest waits for the next frame

    Time::SetMaximumDeltaTime(0.1f);
    fixedSteps = 0;
    engine.Step(5.0);
    EXPECT_NEAR(Time::deltaTime(), 0.1, 1e-6);
    EXPECT_EQ(fixedSteps, 5);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 6.0f);
}

TEST_F(CoreTime, TimeScaleScalesGameTimeOnly) {
    struct Case {
        float scale;
        int fixedSteps;
        float gameSeconds;
    };
    const Case cases[] = {{0, 0, 0}, {0.5f, 25, 0.5f}, {1, 50, 1}, {2, 100, 2}, {0, 0, 0}};
    CountFixedSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Time::SetTimeScale(c.scale);
        fixedSteps = 0;
        float game = Time::time();
        float unscaled = Time::unscaledTime();
        float real = Time::realtimeSinceStartup();
        Frames(60, kFrame);
        EXPECT_EQ(fixedSteps, c.fixedSteps);
        EXPECT_NEAR(Time::time() - game, c.gameSeconds, 1e-5);
        EXPECT_NEAR(Time::deltaTime(), c.scale * kFrame, 1e-6);
        // Unscaled and real time go on at the speed of the clock.
        EXPECT_NEAR(Time::unscaledTime() - unscaled, 1.0, 1e-5);
        EXPECT_NEAR(Time::unscaledDeltaTime(), kFrame, 1e-6);
        EXPECT_NEAR(Time::realtimeSinceStartup() - real, 1.0, 1e-5);
    }
    EXPECT_EQ(Time::frameCount(), 300u);
}

}  // namespace
}  // namespace vorx::coretest
