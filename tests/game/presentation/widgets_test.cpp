// Interface widgets: the press animation of buttons, the usable / dimmed switch, the delayed
// closing of a canvas and the tall-screen variants of menu animations and widget places.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/presentation/active_setter.h"
#include "game/presentation/button_pop_anim.h"
#include "game/presentation/game_mode_canvas_animation.h"
#include "game/presentation/over_y_phone.h"
#include "game/presentation/over_y_phone_rect.h"
#include "game/storage/util_script.h"
#include "sdk/games/games_service.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx {
namespace {

// Frames of 0.02 s: each frame covers 15 x 0.02 = 30 % of the remaining distance.
constexpr float kFirstStep = 1 - 0.15f * 0.3f;
// Distances are taken over three axes, so an equal gap of d on each axis counts as about 1.73 d. A
// movement ends below 0.025, that is, with about 0.0144 left per axis.
constexpr float kStopDistance = 0.025f;

float DistanceTo(const Transform* t, float uniform) {
    return Vec3::Distance(t->localScale(), {uniform, uniform, uniform});
}

// Fixture for widgets on one canvas. The screen size and device class are statics in Global, so
// the constructor copies them before a test body can call UseScreen and the destructor writes them
// back; without that a tall screen would leak into later tests.
class Widgets : public uitest::UiTest {
protected:
    Widgets() : canvas(MakeCanvas("Canvas")) {}
    ~Widgets() override {
        Global::screenWidth = m_savedWidth;
        Global::screenHeight = m_savedHeight;
        Global::isOverYPhone = m_savedOverY;
    }

    // A 200 x 100 button at (100, 100) with the press animation.
    ButtonPopAnim* MakePopButton() {
        GameObject* go = MakeWidget("button", canvas, 100, 100, 200, 100);
        go->AddComponent<Button>();
        return go->AddComponent<ButtonPopAnim>();
    }
    // Frames until the movement in progress ends (at most `limit`); returns the frames run.
    int RunUntilIdle(const ButtonPopAnim* pop, int limit = 200) {
        // Counts frames while either movement flag is set and gives 0 for an idle button. The
        // limit ends the loop if an animation never settles.
        int frames = 0;
        while ((pop->scalingDown() || pop->scalingUp()) && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    // Decides the device class for a width x height screen the way start-up does.
    static void UseScreen(int width, int height) {
        // IsOverYPhone takes no arguments, so both sizes must be in Global before the call.
        Global::screenWidth = width;
        Global::screenHeight = height;
        Global::isOverYPhone = UtilScript::IsOverYPhone();
    }

    static constexpr Vec2 kInside{150, 150};
    GameObject* canvas;

private:
    // The device class outlives the test.
    const int m_savedWidth = Global::screenWidth;
    const int m_savedHeight = Global::screenHeight;
    const bool m_savedOverY = Global::isOverYPhone;
};

// --- ButtonPopAnim -----------------------------------------------------------------------------

TEST_F(Widgets, PressShrinksToThePressedSizeAndReleaseGrowsBack) {
    ButtonPopAnim* pop = MakePopButton();
    const Transform* t = pop->transform();
    EXPECT_NEAR(pop->downScale().y, 0.85f, 1e-6f);

    Down(kInside);  // the press is delivered after this frame's Update
    EXPECT_TRUE(pop->scalingDown());
    Frame();
    EXPECT_NEAR(t->localScale().x, kFirstStep, 1e-5f);
    // The gap per axis shrinks to 70 % each frame. After six frames the distance is 0.26 x 0.118 =
    // 0.031, after seven 0.26 x 0.082 = 0.021, so the movement ends on the seventh at a scale of
    // about 0.862.
    RunUntilIdle(pop);
    // Stops at the first frame within reach of the pressed size, short of it.
    EXPECT_LT(DistanceTo(t, 0.85f), kStopDistance);
    // A frame keeps 70 % of the distance, so the first value under 0.025 cannot be below 0.0175. A
    // smaller one would mean that the animation snapped to its goal or ran on too long.
    EXPECT_GE(DistanceTo(t, 0.85f), kStopDistance * 0.7f);
    EXPECT_FLOAT_EQ(t->localScale().x, t->localScale().z);
    // The stop is exact: compared without tolerance, the scale must not creep on towards 0.85 in
    // ten more frames.
    const Vec3 held = t->localScale();
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(t->localScale(), held) << "held still while the finger stays down";

    Up(kInside);
    EXPECT_TRUE(pop->scalingUp());
    RunUntilIdle(pop);
    // The way back starts from about 0.862 and also ends short of its goal, near 0.989, so the
    // size at rest is compared by distance and not with 1 itself.
    EXPECT_LT(DistanceTo(t, 1), kStopDistance);
    EXPECT_GE(DistanceTo(t, 1), kStopDistance * 0.7f);
}

TEST_F(Widgets, ReleaseMidwayReversesFromWhereverTheButtonIs) {
    ButtonPopAnim* pop = MakePopButton();
    const Transform* t = pop->transform();
    Down(kInside);
    Frame();
    Frame();
    Up(kInside);  // this frame's Update still shrinks; the release comes after it
    // Three shrinking steps have run by now, two from Frame() and one inside Up(): 0.85 + 0.15 x
    // 0.343 = 0.901.
    const float lowest = t->localScale().x;
    EXPECT_LT(lowest, kFirstStep);
    EXPECT_GT(lowest, 0.85f + kStopDistance);
    Frame();
    // Growth starts from the current size, not from 0.85: 0.901 + 0.099 x 0.3 = 0.931.
    EXPECT_NEAR(t->localScale().x, lowest + (1 - lowest) * 0.3f, 1e-5f);
    RunUntilIdle(pop);
    EXPECT_LT(DistanceTo(t, 1), kStopDistance);
}

TEST_F(Widgets, PopRunsOnUnscaledTimeAndOnlyWhileAnimationIsOn) {
    struct Case {
        const char* name;
        bool isAnim;
        float timeScale;
        float expectedX;  // after the press and one frame
    };
    const Case cases[] = {
        {"normal", true, 1, kFirstStep},
        {"game time stopped", true, 0, kFirstStep},
        {"animation off", false, 1, 1},
    };
    for (const Case& c : cases) {
        ButtonPopAnim* pop = MakePopButton();
        pop->isAnim = c.isAnim;
        Time::SetTimeScale(c.timeScale);
        Down(kInside);
        Frame();
        EXPECT_NEAR(pop->transform()->localScale().x, c.expectedX, 1e-5f) << c.name;
        Up(kInside);
        for (int i = 0; i < 30; ++i)
            Frame();
        EXPECT_NEAR(pop->transform()->localScale().x, 1, kStopDistance) << c.name;
        // The time scale is static, so it goes back to 1 before the next case builds its button.
        Time::SetTimeScale(1);
        Reload();
        canvas = MakeCanvas("Canvas");
    }
}

TEST_F(Widgets, ReenablingAPressedButtonBringsItBackWhole) {
    // The scaled object is a child of the pressed one.
    GameObject* button = nullptr;
    GameObject* face = nullptr;
    ButtonPopAnim* pop = nullptr;
    {
        Scene::BuildScope build(scene());  // target is set before the component wakes
        button = MakeWidget("button", canvas, 100, 100, 200, 100);
        face = MakeWidget("face", button, 0, 0, 200, 100, false);
        pop = button->AddComponent<ButtonPopAnim>();
        pop->target = face->transform();
    }
    Down(kInside);
    Frame();
    Frame();
    EXPECT_LT(face->transform()->localScale().x, kFirstStep);
    EXPECT_EQ(button->transform()->localScale(), Vec3::one());

    // Switched off in mid-shrink with the finger still down. Enabling has to restore the full
    // scale at once and clear the movement, since no release event is sent here that would let it
    // grow back.
    button->SetActive(false);
    button->SetActive(true);
    EXPECT_EQ(face->transform()->localScale(), Vec3::one());
    EXPECT_FALSE(pop->scalingDown());
    Frame();
    EXPECT_EQ(face->transform()->localScale(), Vec3::one()) << "idle after enabling";
}

// --- ActiveSetter ------------------------------------------------------------------------------

class ActiveSetterTest : public Widgets {
protected:
    ActiveSetterTest() {
        GamesService::ResetForTesting();
        // The setters under test are never handed this Maintainer, yet they must dim with its
        // halfOpacityColor, so it has to exist before SetState is called.
        shell = scene().CreateGameObject("Maintainer")->AddComponent<Maintainer>();
        shell->halfOpacityColor = kDimmed;
    }
    ~ActiveSetterTest() override { GamesService::ResetForTesting(); }

    static constexpr Color kDimmed{0.2f, 0.4f, 0.6f, 0.5f};
    static constexpr Color kTextColor{1, 0.8f, 0, 1};
    test::TempDataDir data;
    Maintainer* shell = nullptr;
};

TEST_F(ActiveSetterTest, DimsEveryPartAndRestoresIt) {
    GameObject* go = MakeWidget("play", canvas, 100, 100, 200, 100);
    auto* button = go->AddComponent<Button>();
    auto* pop = go->AddComponent<ButtonPopAnim>();
    auto* text = go->AddComponent<Text>();
    auto* setter = go->AddComponent<ActiveSetter>();
    // Used for the text on the way back; the image, in contrast, is expected to return to white.
    setter->defaultColor = kTextColor;
    Image* image = go->GetComponent<Image>();

    setter->SetState(false);
    EXPECT_FALSE(button->interactable);
    EXPECT_EQ(image->color, kDimmed);
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_FALSE(pop->enabled());
    EXPECT_EQ(text->color, kDimmed);
    RaycastResult hit;
    EXPECT_FALSE(events.Raycast(kInside, hit)) << "a dimmed widget catches no touch";

    setter->SetState(true);
    EXPECT_TRUE(button->interactable);
    EXPECT_EQ(image->color, Color::white());
    EXPECT_TRUE(image->raycastTarget);
    EXPECT_TRUE(pop->enabled());
    EXPECT_EQ(text->color, kTextColor);
}

TEST_F(ActiveSetterTest, SkipsAbsentPartsAndFindsOnesAddedLater) {
    // Starts with a Text alone: no Button, Image or ButtonPopAnim, which SetState must tolerate.
    GameObject* go = MakeWidget("label", canvas, 0, 0, 100, 40, false);
    auto* text = go->AddComponent<Text>();
    auto* setter = go->AddComponent<ActiveSetter>();
    setter->SetState(false);
    EXPECT_EQ(text->color, kDimmed);

    // The Image arrives after the first SetState, so a lookup made once and kept would miss it.
    // The second call repeats the same state and must still do the work, not return early because
    // nothing changed.
    auto* image = go->AddComponent<Image>();
    setter->SetState(false);
    EXPECT_EQ(image->color, kDimmed);
    EXPECT_FALSE(image->raycastTarget);
}

// --- GameModeCanvasAnimation -------------------------------------------------------------------

TEST_F(Widgets, CanvasClosesAFractionOfASecondOfGameTimeLater) {
    struct Case {
        const char* name;
        int stoppedFrames;  // frames at time scale 0 right after the request
    };
    // Both cases end with the same eight running frames; the 50 stopped ones, one second of real
    // time, must not count towards the delay.
    for (const Case& c : {Case{"game time running", 0}, Case{"game time stopped first", 50}}) {
        GameObject* panel = MakeWidget("modes", canvas, 0, 0, 720, 1280, false);
        auto* closer = panel->AddComponent<GameModeCanvasAnimation>();
        closer->Closer();
        EXPECT_TRUE(closer->IsInvoking("Close")) << c.name;
        Time::SetTimeScale(0);
        for (int i = 0; i < c.stoppedFrames; ++i)
            Frame();
        EXPECT_TRUE(panel->activeSelf()) << c.name;
        Time::SetTimeScale(1);
        // Seven frames leave the panel open and the eighth closes it, so the delay lies between
        // 0.14 s and 0.16 s.
        for (int i = 0; i < 7; ++i)
            Frame();  // 0.14 s of game time
        EXPECT_TRUE(panel->activeSelf()) << c.name;
        Frame();  // 0.16 s
        EXPECT_FALSE(panel->activeSelf()) << c.name;
    }
}

// --- OverYPhone and OverYPhoneRect -------------------------------------------------------------

struct ScreenCase {
    int width, height;  // width / height 0.45 is tall (below 0.47), 0.56 is not
    bool tall;
};
constexpr ScreenCase kScreens[] = {{450, 1000, true}, {560, 1000, false}};

AnimationClip Clip(const std::string& name) {
    return AnimationClip{name, 1, WrapMode::Once, {}};
}

TEST_F(Widgets, TallScreensPlayTheOverVariantsOfMenuAnimations) {
    for (const ScreenCase& c : kScreens) {
        // The device class must be set before the objects are built: OverYPhone acts as it wakes
        // at the end of the scope, once menuAnim and anims are filled, and the checks follow with
        // no frame in between.
        UseScreen(c.width, c.height);
        ASSERT_EQ(Global::isOverYPhone, c.tall);
        Animation* menu = nullptr;
        Animation* other = nullptr;
        {
            Scene::BuildScope build(scene());
            menu = scene().CreateGameObject("menu")->AddComponent<Animation>();
            menu->AddClip(Clip("intro"));
            menu->AddClip(Clip("intro_over"));
            other = scene().CreateGameObject("other")->AddComponent<Animation>();
            other->AddClip(Clip("slide"));
            other->AddClip(Clip("slide_over"));
            auto* over = scene().CreateGameObject("overY")->AddComponent<OverYPhone>();
            over->menuAnim = menu;
            over->anims.push_back(other);
        }
        const std::string suffix = c.tall ? "_over" : "";
        EXPECT_TRUE(menu->IsPlaying("intro" + suffix)) << c.width;
        EXPECT_TRUE(menu->playAutomatically) << c.width;
        // Entries of anims just get another default clip and are not started, while the menu
        // animation is playing already. On the wide screen the first clip added stays the default.
        EXPECT_EQ(other->clip, "slide" + suffix) << c.width;
        EXPECT_FALSE(other->isPlaying()) << c.width;
        Reload();
    }
}

TEST_F(Widgets, WithoutAMenuAnimationNothingIsSwapped) {
    // The screen is tall, so the missing menuAnim is the one reason why the slide clip stays as it
    // was.
    UseScreen(450, 1000);
    Animation* other = nullptr;
    {
        Scene::BuildScope build(scene());
        other = scene().CreateGameObject("other")->AddComponent<Animation>();
        other->AddClip(Clip("slide"));
        other->AddClip(Clip("slide_over"));
        scene().CreateGameObject("overY")->AddComponent<OverYPhone>()->anims.push_back(other);
    }
    EXPECT_EQ(other->clip, "slide");
}

TEST_F(Widgets, TallScreensMoveWidgetsToTheirPlaceholderBeforeTheFirstFrame) {
    for (const ScreenCase& c : kScreens) {
        UseScreen(c.width, c.height);
        GameObject* placeholder = MakeWidget("placeholder", canvas, 40, 900, 10, 10, false);
        GameObject* widget = MakeWidget("logo", canvas, 40, 700, 10, 10, false);
        auto* mover = widget->AddComponent<OverYPhoneRect>();
        // Can be assigned after AddComponent without a build scope because the component reads it
        // in Start, which runs in the first frame.
        mover->overYRectTransform = placeholder->GetComponent<RectTransform>();
        const RectTransform* rect = widget->GetComponent<RectTransform>();
        EXPECT_EQ(rect->anchoredPosition, (Vec2{40, 700})) << "not before Start";
        Frame();
        EXPECT_EQ(rect->anchoredPosition, (c.tall ? Vec2{40, 900} : Vec2{40, 700})) << c.width;
        Reload();
        canvas = MakeCanvas("Canvas");
    }
}

}  // namespace
}  // namespace vorx
