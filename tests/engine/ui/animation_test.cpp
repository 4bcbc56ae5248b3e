/*
 * Plays clips whose sample callback records what it is given, then compares the record after
 * counted frames of 0.02 s. Samples receive progress from 0 to 1, whereas time() on the component
 * is in seconds. The fixture needs a TweenSystem although no test starts a tween, because that
 * system is what advances the animations.
 */
#include "engine/ui/animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/tween/tween_system.h"

namespace vorx {
namespace {

/// Animations advance in the tween system's frame stage.
class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() : engine(std::make_unique<ManualClock>()), tweens(engine) {}

    /// An Animation whose clips record every pose they are given, as "name@t".
    Animation* Make(const std::string& name = "a") {
        auto* a = engine.scene().CreateGameObject(name)->AddComponent<Animation>();
        return a;
    }
    AnimationClip Recording(std::string name, float length, WrapMode wrap = WrapMode::Once) {
        AnimationClip c;
        c.name = name;
        c.length = length;
        c.wrapMode = wrap;
        c.sample = [this, name](float t) { poses.push_back(name + "@" + std::to_string(t)); };
        return c;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            engine.Step(0.02);
    }
    std::string Last() const { return poses.empty() ? "" : poses.back(); }

    std::vector<std::string> poses;
    Engine engine;
    TweenSystem tweens;
};

TEST_F(AnimationTest, PlayPosesAtOnceRunsToTheEndAndStops) {
    Animation* a = Make();
    a->AddClip(Recording("pop", 0.3f));
    EXPECT_TRUE(a->Play());
    // Play samples the first pose itself, before any frame has run.
    EXPECT_EQ(poses, std::vector<std::string>{"pop@0.000000"});
    EXPECT_TRUE(a->IsPlaying("pop"));
    Frames(14);
    EXPECT_TRUE(a->isPlaying());
    Frames(1);
    EXPECT_EQ(Last(), "pop@1.000000");
    EXPECT_FALSE(a->isPlaying());
    const size_t count = poses.size();
    Frames(3);
    EXPECT_EQ(poses.size(), count);  // stopped: no more poses
}

TEST_F(AnimationTest, PlayingAgainRestartsFromZeroAndStopHolds) {
    Animation* a = Make();
    a->AddClip(Recording("text", 1));
    a->Play();
    Frames(25);
    EXPECT_EQ(Last(), "text@0.500000");
    a->Play("text");
    EXPECT_EQ(Last(), "text@0.000000");
    Frames(10);
    EXPECT_EQ(Last(), "text@0.200000");
    a->Stop();
    Frames(5);
    // Stop holds the current pose: it neither rewinds nor samples again.
    EXPECT_EQ(Last(), "text@0.200000");
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(a->Play("missing"));
}

TEST_F(AnimationTest, DefaultClipIsTheFirstUnlessRenamed) {
    Animation* a = Make();
    a->AddClip(Recording("intro", 0.1f));
    a->AddClip(Recording("intro_over", 0.1f));
    // Adding the first clip made it the default, and the second did not replace it.
    EXPECT_EQ(a->clip, "intro");
    a->Play();
    EXPECT_TRUE(a->IsPlaying("intro"));
    // A tall screen swaps in its variant before playing.
    a->clip = a->clip + "_over";
    ASSERT_NE(a->GetClip(a->clip), nullptr);
    a->Play();
    EXPECT_TRUE(a->IsPlaying("intro_over"));
    EXPECT_FALSE(a->IsPlaying("intro"));
}

TEST_F(AnimationTest, GameTimeAnimationsFreezeAtTimeScaleZeroUnscaledOnesRun) {
    Animation* game = Make("game");
    Animation* menu = Make("menu");
    game->AddClip(Recording("g", 0.2f));
    menu->AddClip(Recording("m", 0.2f));
    menu->useUnscaledTime = true;
    Time::SetTimeScale(0);
    game->Play();
    menu->Play();
    Frames(10);
    EXPECT_TRUE(game->isPlaying());
    EXPECT_EQ(game->time(), 0);
    EXPECT_FALSE(menu->isPlaying());
    // The menu clip ends on its 10th frame, and the frozen one adds no pose after it.
    EXPECT_EQ(Last(), "m@1.000000");
}

TEST_F(AnimationTest, LoopsWrapAndInactiveObjectsDoNotAdvance) {
    Animation* a = Make();
    a->AddClip(Recording("spin", 0.1f, WrapMode::Loop));
    a->Play();
    Frames(7);  // 0.14 s into a 0.1 s loop
    EXPECT_TRUE(a->isPlaying());
    EXPECT_NEAR(a->time(), 0.04f, 1e-6f);
    a->gameObject()->SetActive(false);
    Frames(3);
    EXPECT_NEAR(a->time(), 0.04f, 1e-6f);
    a->gameObject()->SetActive(true);
    Frames(1);
    // Continues from 0.04 s; the three inactive frames are not made up for.
    EXPECT_NEAR(a->time(), 0.06f, 1e-6f);
}

TEST_F(AnimationTest, AClipMayChainAnotherWhenItEnds) {
    Animation* a = Make();
    Animation* other = Make("other");
    other->AddClip(Recording("next", 0.1f));
    AnimationClip first = Recording("first", 0.04f);
    first.sample = [&](float t) {
        poses.push_back("first@" + std::to_string(t));
        // Relies on the end being delivered as exactly 1. The replay below samples at 0 from
        // inside this callback, so the test fails there and the recursion stops.
        if (t == 1) {
            a->Play("first");  // replays itself
            other->Play();
            a->gameObject()->SetActive(false);  // and leaves the walk mid-frame
        }
    };
    a->AddClip(first);
    a->Play();
    // The 0.04 s clip ends on the second frame, which runs the chain above while the system is
    // still advancing animations.
    Frames(2);
    // Being inactive stops its time but not its playing state.
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(other->isPlaying());
    Frames(5);
    EXPECT_FALSE(other->isPlaying());
    EXPECT_EQ(a->time(), 0);  // inactive: frozen at its restart
}

}  // namespace
}  // namespace vorx
