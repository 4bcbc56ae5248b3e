/*
 * Runs tweens on a headless engine whose clock moves just when a test steps it, then checks
 * values, callbacks and handles after an exact number of frames. The static Tweens calls take no
 * system argument, so the fixture builds a TweenSystem on the engine before a test starts
 * anything. Frame counts come from durations divided by the frame length, which lets a test look
 * at the last frame before an end and at the end itself. End values are mostly compared with ==,
 * since a finished tween must land on its target without rounding. Later tests cover changes made
 * from inside callbacks, tweens that are not being shown, and growth of the slot pool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween_system.h"
#include "engine/tween/tweens.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/presenting_screen.h"

namespace vorx {
namespace {

// Seconds per step. A duration of 0.3 s is therefore 15 frames, and 0.25 s is 12.5, which ends on
// the 13th.
constexpr double kFrame = 0.02;

/// A headless engine on a manual clock with a tween system installed.
class TweenTest : public ::testing::Test {
protected:
    // The capacity is a parameter so that a derived fixture can start with a small pool and reach
    // its limit with few tweens.
    explicit TweenTest(int capacity = TweenSystem::kDefaultCapacity)
        : engine(std::make_unique<ManualClock>()), tweens(engine, capacity) {}

    GameObject* Create(std::string name) { return engine.scene().CreateGameObject(name); }
    Transform* CreateTransform() { return Create("t")->transform(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            engine.Step(kFrame);
    }

    // Declared before the tween system, which is built on it: members are constructed in this
    // order and destroyed in reverse, so the engine outlives the system.
    Engine engine;
    TweenSystem tweens;
};

TEST(TweenEase, CurvesStartAtZeroEndAtOneAndBendAsNamed) {
    struct Case {
        Ease ease;
        float atHalf;
    };
    // The halfway values follow from the powers: InQuad gives 0.5 * 0.5 = 0.25 and OutQuad mirrors
    // it as 1 - 0.25 = 0.75; the cubics give 0.125 and 0.875. The symmetric InOut curves cross at
    // 0.5.
    const Case cases[] = {
        {Ease::Linear, 0.5f},     {Ease::InQuad, 0.25f},   {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},  {Ease::InCubic, 0.125f}, {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f}, {Ease::InOutSine, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_EQ(EvaluateEase(c.ease, 0), 0.0f);
        EXPECT_EQ(EvaluateEase(c.ease, 1), 1.0f);
        EXPECT_NEAR(EvaluateEase(c.ease, 0.5f), c.atHalf, 1e-6f);
    }
    // These curves may miss zero by a rounding error at the start, but the end must still be
    // exactly 1, or a tween using them would stop slightly off its target.
    for (Ease e : {Ease::InSine, Ease::OutSine, Ease::InBack, Ease::OutBack}) {
        EXPECT_NEAR(EvaluateEase(e, 0), 0.0f, 1e-6f);
        EXPECT_EQ(EvaluateEase(e, 1), 1.0f);
    }
    EXPECT_GT(EvaluateEase(Ease::OutBack, 0.7f), 1.0f);  // overshoots
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.3f), 0.0f);   // pulls back
    EXPECT_EQ(EvaluateEase(Ease::OutQuad, 2.0f), 1.0f);  // progress is clamped
}

TEST_F(TweenTest, ScalePassesOutQuadMidpointAndEndsExactlyOnTheLastFrame) {
    Transform* t = CreateTransform();
    int completed = 0;
    // No ease is set, so this also pins the default. The scale goes from 1 to 3 in 20 frames, and
    // OutQuad is at 0.75 after 10 of them: 1 + 2 * 0.75 = 2.5.
    Tween tw = Tweens::Scale(t, Vec3{3, 3, 3}, 0.4f).OnComplete([&] { ++completed; });
    Frames(10);  // half the time: OutQuad has covered three quarters of the way
    EXPECT_EQ(t->localScale(), (Vec3{2.5f, 2.5f, 2.5f}));
    Frames(9);
    EXPECT_LT(t->localScale().x, 3.0f);
    EXPECT_TRUE(tw.IsActive());
    Frames(1);
    EXPECT_EQ(t->localScale(), (Vec3{3, 3, 3}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(tw.IsActive());
    // Running on past the end shows that completion is reported once and that the finished tween
    // no longer counts as active.
    Frames(5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.activeCount(), 0);
}

// Every kind writes its own value and lands exactly on its end on the 15th frame of 0.3 s
// (a float duration that would end a frame late if kept in nanoseconds).
TEST_F(TweenTest, EveryKindEndsExactlyOnItsLastFrame) {
    GameObject* go = Create("ui");
    Transform* tr = go->transform();
    auto* rect = go->AddComponent<RectTransform>();
    auto* image = go->AddComponent<Image>();
    auto* group = go->AddComponent<CanvasGroup>();
    auto* text = go->AddComponent<Text>();
    Transform* parent = CreateTransform();
    // The offset tells Move, which takes a world position, from LocalMove: world (12, 1, -3) less
    // the parent's (10, 0, 0) must leave the child at local (2, 1, -3).
    parent->SetPosition({10, 0, 0});
    Transform* child = Create("child")->transform();
    child->SetParent(parent, false);
    float value = 2;

    struct Case {
        const char* name;
        std::function<Tween()> start;
        std::function<bool()> atEnd;
    };
    // Tweens are started through functions so that each begins when its turn comes. Built straight
    // into the table, they would all run at once on the shared objects.
    const std::vector<Case> cases = {
        {"scale", [&] { return Tweens::Scale(tr, 0.0f, 0.3f); },
         [&] { return tr->localScale() == Vec3::zero(); }},
        {"move",
         [&] {
             return Tweens::Move(child, Vec3{12, 1, -3}, 0.3f);
         },
         [&] {
             return child->localPosition() == Vec3{2, 1, -3};
         }},
        {"local move",
         [&] {
             return Tweens::LocalMove(child, Vec3{-1, 2, 3}, 0.3f);
         },
         [&] {
             return child->localPosition() == Vec3{-1, 2, 3};
         }},
        {"local rotate",
         [&] {
             return Tweens::LocalRotate(tr, Vec3{48, 0, 0}, 0.3f);
         },
         [&] { return tr->localRotation() == Quat::Euler(48, 0, 0); }},
        {"anchored x", [&] { return Tweens::AnchorPosX(rect, -381, 0.3f); },
         [&] {
             return rect->anchoredPosition == Vec2{-381, 7};
         }},
        {"anchored",
         [&] {
             return Tweens::AnchorPos(rect, Vec2{5, -6}, 0.3f);
         },
         [&] {
             return rect->anchoredPosition == Vec2{5, -6};
         }},
        {"fill", [&] { return Tweens::Fill(image, 0.35f, 0.3f); },
         [&] { return image->fillAmount() == 0.35f; }},
        {"group fade", [&] { return Tweens::Fade(group, 0, 0.3f); },
         [&] { return group->alpha == 0; }},
        {"text fade", [&] { return Tweens::Fade(text, 0, 0.3f); },
         [&] { return text->color == Color(1, 0, 0, 0); }},
        {"float",
         [&] {
             return Tweens::To(
                 nullptr, [&] { return value; }, [&](float v) { value = v; }, 0.1f, 0.3f);
         },
         [&] { return value == 0.1f; }},
    };
    // The cases share their objects and run in table order, so each must start away from its own
    // end; otherwise the check after 14 frames would find it there already. The local move, for
    // example, starts from where the move left the child.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case. The 7 shows that AnchorPosX leaves y alone, and the opaque red
        // below shows that a text fade changes alpha and no other channel.
        rect->anchoredPosition = {0, 7};
        text->color = Color(1, 0, 0, 1);
        Tween tw = c.start();
        Frames(14);
        EXPECT_FALSE(c.atEnd());
        EXPECT_TRUE(tw.IsActive());
        Frames(1);
        EXPECT_TRUE(c.atEnd());
        EXPECT_FALSE(tw.IsActive());
    }
}

TEST_F(TweenTest, DelayWaitsAndTheStartValueIsReadWhenItEnds) {
    auto* image = Create("bar")->AddComponent<Image>();
    image->SetFillAmount(0);
    int completed = 0;
    // Five frames of delay, then ten of filling. Linear keeps the expected values below simple
    // fractions of the remaining distance.
    Tweens::Fill(image, 1, 0.2f).SetDelay(0.1f).SetEase(Ease::Linear).OnComplete([&] {
        ++completed;
    });
    Frames(3);
    EXPECT_EQ(image->fillAmount(), 0);
    image->SetFillAmount(0.5f);  // written during the delay: the tween starts from here
    Frames(2);
    EXPECT_EQ(image->fillAmount(), 0.5f);
    // Halfway from 0.5 to 1 is 0.75. Had the start been read when the tween was created, the bar
    // would go from 0 and show 0.5 here.
    Frames(5);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.75f);
    Frames(4);
    EXPECT_EQ(completed, 0);
    Frames(1);
    EXPECT_EQ(image->fillAmount(), 1);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, UnscaledTweensRunWhileGameTimeIsStoppedAndGameTweensFreeze) {
    auto* endBar = Create("end bar")->AddComponent<Image>();
    auto* hudBar = Create("hud bar")->AddComponent<Image>();
    endBar->SetFillAmount(0);
    hudBar->SetFillAmount(0);
    Time::SetTimeScale(0);
    bool endDone = false;
    // SetUpdate(true) puts the tween on unscaled time, so it needs its 1.5 / 0.02 = 75 frames even
    // though game time stands still.
    Tweens::Fill(endBar, 0.8f, 1.5f).SetUpdate(true).OnComplete([&] { endDone = true; });
    Tween hud = Tweens::Fill(hudBar, 1, 1.0f).SetEase(Ease::Linear);
    Frames(74);
    EXPECT_FALSE(endDone);
    EXPECT_GT(endBar->fillAmount(), 0.7f);
    Frames(1);
    EXPECT_TRUE(endDone);
    EXPECT_EQ(endBar->fillAmount(), 0.8f);
    EXPECT_EQ(hudBar->fillAmount(), 0);
    // A tween frozen by the time scale still counts as playing; it has neither paused nor ended.
    EXPECT_TRUE(hud.IsPlaying());

    Time::SetTimeScale(1);
    // 25 frames are half of the 1 s fill. The 75 stopped frames are not made up for, or the bar
    // would be full by now.
    Frames(25);
    EXPECT_FLOAT_EQ(hudBar->fillAmount(), 0.5f);
    Frames(25);
    EXPECT_EQ(hudBar->fillAmount(), 1);
}

TEST_F(TweenTest, KillByTargetStopsOrCompletesOnlyThatTargetsTweens) {
    GameObject* building = Create("building");
    Transform* t = building->transform();
    auto* group = building->AddComponent<CanvasGroup>();
    Transform* other = CreateTransform();
    std::vector<std::string> done;
    // Two tweens belong to the Transform and one to the CanvasGroup on the same object, so killing
    // by Transform must return 2 and leave the fade running.
    Tweens::Scale(t, 0.0f, 1).OnComplete([&] { done.push_back("scale"); });
    Tweens::Move(t, Vec3{4, 0, 0}, 1).OnComplete([&] { done.push_back("move"); });
    Tweens::Fade(group, 0, 1).OnComplete([&] { done.push_back("fade"); });
    Tweens::Scale(other, 2.0f, 1).OnComplete([&] { done.push_back("other"); });
    Frames(5);

    // Without completing: values stay where they were, no callbacks.
    const Vec3 scaleNow = t->localScale();
    EXPECT_EQ(Tweens::Kill(t), 2);
    Frames(5);
    EXPECT_EQ(t->localScale(), scaleNow);
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(Tweens::IsTweening(t));

    // A GameObject matches the tweens of its components; completing jumps to the end.
    EXPECT_EQ(Tweens::Kill(building, true), 1);
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(done, std::vector<std::string>{"fade"});
    EXPECT_TRUE(Tweens::IsTweening(other));
    // Nothing on the building is left to kill, so the count is zero.
    EXPECT_EQ(Tweens::Kill(building), 0);
    // Null matches no tween: the one on the other transform is still running, and it is not
    // counted.
    EXPECT_EQ(Tweens::Kill(nullptr), 0);
}

TEST_F(TweenTest, StaleHandlesAreHarmless) {
    Transform* a = CreateTransform();
    Transform* b = CreateTransform();
    Tween old = Tweens::Scale(a, 2.0f, 1);
    old.Kill();
    EXPECT_FALSE(old.IsActive());
    // The new tween takes the freed slot; the old handle must not reach it.
    Tween fresh = Tweens::Scale(b, 2.0f, 0.2f);
    // Any of these calls reaching the new tween would show: a 5 s delay would keep it from ending
    // within the 10 frames below, and the callback would fail the test.
    old.SetDelay(5).SetUpdate(true).OnComplete([] { FAIL(); });
    old.Restart();
    old.Kill(true);
    EXPECT_TRUE(fresh.IsActive());
    Frames(10);
    EXPECT_EQ(b->localScale(), (Vec3{2, 2, 2}));
    // The first tween was killed before a frame ran, so its target keeps the initial scale.
    EXPECT_EQ(a->localScale(), Vec3::one());
    EXPECT_FALSE(Tween{}.IsActive());
}

TEST_F(TweenTest, DestroyedTargetEndsSilently) {
    GameObject* go = Create("doomed");
    bool called = false;
    Tween tw = Tweens::Scale(go->transform(), 0.0f, 0.35f).OnComplete([&] { called = true; });
    float value = 0;
    // The getter and setter touch a local variable, so the object passed as target is what ties
    // this tween's life to the scene.
    Tween tied = Tweens::To(
        go, [&] { return value; }, [&](float v) { value = v; }, 1, 0.35f);
    // With a delay of 50 frames and 33 run in total, this one is still waiting, so it has to be
    // dropped during its delay.
    Tween delayed = Tweens::LocalMove(go->transform(), Vec3{1, 1, 1}, 0.1f).SetDelay(1);
    Frames(3);
    Destroy(go);
    // Undisturbed, the 0.35 s tweens would end on their 18th frame. 33 frames are well past that,
    // so a missing callback means they were ended early and not that time was too short.
    Frames(30);
    EXPECT_FALSE(called);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_FALSE(tied.IsActive());
    EXPECT_FALSE(delayed.IsActive());
    EXPECT_LT(value, 1);
    EXPECT_EQ(tweens.activeCount(), 0);
}

TEST_F(TweenTest, RestartGoesBackToTheStartAndReplaysTheDelay) {
    auto* group = Create("announce")->AddComponent<CanvasGroup>();
    int completed = 0;
    Tween fade = Tweens::Fade(group, 0, 2).SetDelay(1).OnComplete([&] { ++completed; });
    Frames(100);  // 1 s delay + half the fade
    EXPECT_LT(group->alpha, 1);
    // Restart writes the start value back at once, before another frame runs.
    fade.Restart();
    EXPECT_EQ(group->alpha, 1);
    Frames(50);
    EXPECT_EQ(group->alpha, 1);  // the delay runs again
    Frames(99);
    EXPECT_GT(group->alpha, 0);
    Frames(1);
    EXPECT_EQ(group->alpha, 0);
    // The interrupted first run is not reported; just the replay reached its end.
    EXPECT_EQ(completed, 1);

    // Kept at its end, a tween can be replayed; Restart by target finds it.
    Transform* t = CreateTransform();
    // Without auto-kill the finished tween keeps its slot. Its handle stays active, while
    // IsPlaying and IsTweening report false because nothing is moving.
    Tween pop = Tweens::Scale(t, 2.0f, 0.1f).SetAutoKill(false).OnComplete([&] { ++completed; });
    Frames(5);
    EXPECT_TRUE(pop.IsActive());
    EXPECT_FALSE(pop.IsPlaying());
    EXPECT_FALSE(Tweens::IsTweening(t));
    EXPECT_EQ(Tweens::Restart(t), 1);
    EXPECT_EQ(t->localScale(), Vec3::one());
    Frames(5);
    EXPECT_EQ(t->localScale(), (Vec3{2, 2, 2}));
    // The counter is shared: one completion from the fade and two from the runs of this tween.
    EXPECT_EQ(completed, 3);
    pop.Kill(true);  // already at its end: no second call
    EXPECT_EQ(completed, 3);
    EXPECT_FALSE(pop.IsActive());
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
    Transform* cam = CreateTransform();
    cam->SetLocalEulerAngles({48, 0, 0});
    const Quat rest = cam->localRotation();

    // The impact shake: when it completes, a slow tween back starts from inside the callback.
    Tween back;
    Tween shake = Tweens::ShakeRotation(cam, 0.25f, 1, 2, 90, true);
    shake.OnComplete([&] {
        // Killing a tween from its own completion callback must be harmless, and must not disturb
        // the one started on the next line.
        shake.Kill();  // its own, already finished handle
        back = Tweens::LocalRotate(cam, Vec3{0, 0, 0}, 15);
    });
    // The shake lasts 12.5 frames, so its end and the callback fall on the 13th.
    Frames(13);
    EXPECT_TRUE(back.IsActive());
    EXPECT_FALSE(shake.IsActive());
    EXPECT_EQ(cam->localRotation(), rest);  // the shake came home first

    // Kill with completion: the callback's new tween on the same target lives on.
    Tween follow;
    Tweens::Scale(cam, 2.0f, 1).OnComplete([&] { follow = Tweens::Scale(cam, 3.0f, 0.1f); });
    // The two are the 15 s turn, which jumps to zero rotation, and the scale. The tween that the
    // scale's callback starts while Kill is working is neither counted nor completed; if it were,
    // it would be inactive here and the scale would already be 3.
    EXPECT_EQ(Tweens::Kill(cam, true), 2);
    EXPECT_FALSE(back.IsActive());
    EXPECT_EQ(cam->localRotation(), Quat::identity());
    EXPECT_TRUE(follow.IsActive());
    Frames(5);
    EXPECT_EQ(cam->localScale(), (Vec3{3, 3, 3}));

    // A setter that kills its own tween and starts another.
    float v = 0;
    // Declared ahead of the call because the setter refers to both handles, and it runs later,
    // during a frame.
    Tween self;
    Tween next;
    self = Tweens::To(
        nullptr, [&] { return v; },
        [&](float x) {
            v = x;
            // The system is still inside this tween's update when it is killed and a new one is
            // started, so neither change may upset the walk in progress.
            self.Kill();
            if (!next.IsActive()) next = Tweens::Scale(cam, 1.0f, 0.1f);
        },
        1, 1);
    Frames(1);
    EXPECT_FALSE(self.IsActive());
    EXPECT_TRUE(next.IsActive());
    Frames(5);
    EXPECT_EQ(cam->localScale(), Vec3::one());
}

TEST_F(TweenTest, ShakeSwingsWithinItsStrengthAndReturnsExactly) {
    struct Case {
        float duration, strength;
        int vibrato;
        float randomness;
        bool fadeOut;
    };
    // A short fading shake, a long one at constant strength, and a strong one without randomness.
    // Their lengths are 13, 250 and 50 frames; lround takes 12.5 up to 13, which matches the frame
    // the tween ends on.
    const Case cases[] = {{0.25f, 1, 2, 90, true}, {5, 0.5f, 10, 90, false}, {1, 20, 10, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        Transform* t = CreateTransform();
        t->SetLocalEulerAngles({48, 10, 0});
        const Quat start = t->localRotation();
        Tweens::ShakeRotation(t, c.duration, c.strength, c.vibrato, c.randomness, c.fadeOut);
        const int frames = static_cast<int>(std::lround(c.duration / kFrame));
        float largest = 0;
        // Stops one frame short of the end, so that the last frame can be checked on its own for
        // an exact return.
        for (int i = 1; i < frames; ++i) {
            Frames(1);
            largest = std::max(largest, Quat::Angle(start, t->localRotation()));
        }
        // The lower bound proves that the object moved noticeably; the upper one allows a little
        // slack for rounding. A strength of 20 must peak between 4 and 20.25 degrees.
        EXPECT_GT(largest, c.strength * 0.2f);
        EXPECT_LE(largest, c.strength * 1.01f + 0.05f);
        Frames(1);
        EXPECT_EQ(t->localRotation(), start);
        EXPECT_FALSE(Tweens::IsTweening(t));
    }
    // Stopped early with completion, it also comes home.
    Transform* t = CreateTransform();
    Tweens::ShakeRotation(t, 5, 30, 10, 90, false);
    Frames(7);
    EXPECT_GT(Quat::Angle(Quat::identity(), t->localRotation()), 0.5f);
    Tweens::Kill(t, true);
    EXPECT_EQ(t->localRotation(), Quat::identity());
}

// --- Presentation tweens -------------------------------------------------------------------

TEST_F(TweenTest, PresentationTweensKeepTimeUnseenAndShowWhereTheyHaveGotTo) {
    PresentingScreen screen(engine, false);
    GameObject* hud = Create("hud");
    // Set on the parent: the bar below it inherits the behaviour, while the second bar gets it
    // from SetPresentation on the tween itself.
    hud->transform()->SetPresentationOnly(true);
    auto bar = [&](GameObject* parent) {
        GameObject* go =
            engine.scene().CreateGameObject("bar", parent ? parent->transform() : nullptr);
        auto* image = go->AddComponent<Image>();
        image->SetFillAmount(0);
        return image;
    };
    Image* underHud = bar(hud);
    Image* marked = bar(nullptr);
    Image* plain = bar(nullptr);
    std::vector<std::string> done;
    Tweens::Fill(underHud, 1, 0.4f).OnComplete([&] { done.push_back("under hud"); });
    Tweens::Fill(marked, 1, 0.4f).SetPresentation().OnComplete([&] { done.push_back("marked"); });
    Tweens::Fill(plain, 1, 0.4f).OnComplete([&] { done.push_back("plain"); });

    Frames(5);  // unseen: the plain one moves, the others only keep time
    EXPECT_GT(plain->fillAmount(), 0);
    EXPECT_EQ(underHud->fillAmount(), 0);
    EXPECT_EQ(marked->fillAmount(), 0);
    EXPECT_TRUE(Tweens::IsTweening(underHud));
    screen.on = true;  // shown: exactly where an always-shown tween is
    // This is the 6th of 20 frames. A bar that had stood still while unseen must now jump to the
    // full progress, not continue from its old value.
    Frames(1);
    EXPECT_EQ(underHud->fillAmount(), plain->fillAmount());
    EXPECT_EQ(marked->fillAmount(), plain->fillAmount());
    screen.on = false;
    // Brings the total to 19 of 20 frames, the last one before the end.
    Frames(13);
    EXPECT_TRUE(done.empty());
    Frames(1);  // unseen or not, they end together, at their exact end
    // Tweens ending on the same frame report in the order they were started.
    EXPECT_EQ(done, (std::vector<std::string>{"under hud", "marked", "plain"}));
    EXPECT_EQ(underHud->fillAmount(), 1);
    EXPECT_EQ(marked->fillAmount(), 1);
}

// Whatever was not shown, a shake turns the same way and tweens read and leave their values
// where an always-shown run has them: a camera that is shown again looks as if it always was.
TEST(PresentationTweens, UnseenFramesLeaveNoTraceOnWhatIsShownLater) {
    // Plays one fixed script and returns the camera's rotation at two moments. With the flag set,
    // the screen is off except for the single frame before the first reading, so any dependence on
    // being shown makes the two runs differ.
    auto run = [](bool unseenMiddle) {
        Engine engine(std::make_unique<ManualClock>());
        TweenSystem tweens(engine);
        PresentingScreen screen(engine);
        Transform* cam = engine.scene().CreateGameObject("camera")->transform();
        cam->SetPresentationOnly(true);
        cam->SetLocalEulerAngles({48, 0, 0});
        std::vector<Quat> seen;
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i)
                engine.Step(kFrame);
        };
        Tweens::LocalRotate(cam, {48, 90, 0}, 2);
        screen.on = !unseenMiddle;
        frames(10);
        // Starts from the turn under way; two shakes draw their swings from one stream.
        Tweens::ShakeRotation(cam, 0.5f, 20, 10, 90, false);
        // Both shakes are still running at the kill, 18 frames later: the shorter one lasts 25.
        Tweens::ShakeRotation(cam, 0.7f, 5, 10, 90, false);
        frames(12);
        screen.on = true;
        frames(1);
        seen.push_back(cam->localRotation());
        screen.on = !unseenMiddle;
        frames(5);
        Tweens::Kill(cam);  // stops where a shown frame would have left it
        seen.push_back(cam->localRotation());
        return seen;
    };
    const std::vector<Quat> shown = run(false);
    const std::vector<Quat> resumed = run(true);
    ASSERT_EQ(resumed.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(resumed[i], shown[i]) << i;
    // Guards the comparison above, which a camera that did not move at all would also pass.
    EXPECT_GT(Quat::Angle(shown[0], shown[1]), 0.01f);
}

class TweenPoolTest : public TweenTest {
protected:
    // 64 slots lie between the two loads used below: 40 tweens fit, 100 do not.
    TweenPoolTest() : TweenTest(64) {}
};

TEST_F(TweenPoolTest, SlotsAreReusedAndThePoolGrowsOnlyPastItsPeak) {
    std::vector<Transform*> targets;
    for (int i = 0; i < 100; ++i)
        targets.push_back(CreateTransform());
    // A steady load below the capacity reuses slots.
    for (int round = 0; round < 10; ++round) {
        // Each round lasts 2 frames, as long as its tweens. Ten rounds start 400 tweens in all, so
        // the capacity can stay at 64 just if finished ones give their slots back.
        for (int i = 0; i < 40; ++i)
            Tweens::Scale(targets[i], 2.0f, 0.04f);
        Frames(2);
    }
    EXPECT_EQ(tweens.capacity(), 64);
    EXPECT_EQ(tweens.activeCount(), 0);
    // More alive at once than the pool holds: it grows, and every tween still finishes.
    int completed = 0;
    // All 100 are started before a frame runs, so they are alive together and the pool has to grow
    // in the middle of this loop.
    for (Transform* t : targets)
        Tweens::Scale(t, 3.0f, 0.1f).OnComplete([&] { ++completed; });
    EXPECT_GE(tweens.capacity(), 100);
    Frames(5);
    EXPECT_EQ(completed, 100);
    // The last target got its tween after the growth, and the rounds above did not touch it.
    EXPECT_EQ(targets[99]->localScale(), (Vec3{3, 3, 3}));
}

}  // namespace
}  // namespace vorx
