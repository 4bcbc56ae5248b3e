// The on-screen stick, driven through the event system with injected fingers: the tap zone,
// deflection and knob range, axes and snapping, the one-finger rule, the three placements and
// the desktop keyboard.

#include <cmath>
#include <vector>

#include "engine/ui/canvas.h"
#include "game/control/variable_joystick.h"
#include "game/tanks/player_base.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx {
namespace {

void ExpectNear(Vec2 a, Vec2 b, const char* what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
}

struct StickDef {
    float scale = 1;
    JoystickType type = JoystickType::Fixed;
    float handleRange = 1;
    float deadZone = 0;
    AxisOptions axes = AxisOptions::Both;
    bool snapX = false, snapY = false;
    Vec2 areaPivot{0, 0};
    Vec2 areaPosition{0, 0};
};

// A 400 x 400 touch area at the canvas's lower-left corner; the ring (200 x 200, radius 100)
// anchored in its middle; the knob inside the ring. A tap fires `tank` (its own physics step is
// switched off, so only the stick fires it).
class Stick : public uitest::UiTest {
protected:
    Stick() { Build({}); }

    void Build(const StickDef& def) {
        Reload();
        scale = def.scale;
        GameObject* canvas = MakeCanvas("canvas", 0, def.scale);
        GameObject* area =
            MakeWidget("stick", canvas, def.areaPosition.x, def.areaPosition.y, 400, 400);
        area->GetComponent<RectTransform>()->pivot = def.areaPivot;
        GameObject* ring = scene().CreateGameObject("ring", area->transform());
        ring_ = ring->AddComponent<RectTransform>();
        ring_->sizeDelta = {200, 200};
        ring->AddComponent<Image>();
        GameObject* knob = scene().CreateGameObject("knob", ring->transform());
        knob_ = knob->AddComponent<RectTransform>();
        knob_->anchorMin = knob_->anchorMax = {0, 0};
        knob_->anchoredPosition = {7, 7};
        knob_->sizeDelta = {80, 80};

        tank = scene().CreateGameObject("tank")->AddComponent<PlayerBase>();
        tank->SetEnabled(false);

        joy = area->AddComponent<VariableJoystick>();
        joy->background = ring_;
        joy->handle = knob_;
        joy->playerUser = tank;
        joy->joystickType = def.type;
        joy->handleRange = def.handleRange;
        joy->deadZone = def.deadZone;
        joy->axisOptions = def.axes;
        joy->snapX = def.snapX;
        joy->snapY = def.snapY;
        Frame();  // Start
    }

    /// Screen pixels of the ring's centre in the idle Fixed layout.
    Vec2 Centre() const { return Vec2{200, 200} * scale; }
    Vec2 RingOnScreen() const { return RectTransformUtility::PivotScreenPoint(ring_); }
    bool RingShown() const { return ring_->gameObject()->activeSelf(); }
    /// True once the tank was asked to fire (Fire() disarms it); re-arms it.
    bool TakeFired() {
        const bool fired = !tank->fireActive;
        tank->fireActive = true;
        return fired;
    }

    float scale = 1;
    VariableJoystick* joy = nullptr;
    RectTransform* ring_ = nullptr;
    RectTransform* knob_ = nullptr;
    PlayerBase* tank = nullptr;
};

TEST_F(Stick, TapZoneNeverSteersAndATapFires) {
    struct Case {
        Vec2 moved;
        Vec2 input;
        bool fires;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, true},        {{10, 0}, {0, 0}, true},
        {{6, -8}, {0, 0}, true},       {{10.5f, 0}, {0.105f, 0}, false},
        {{-50, 0}, {-0.5f, 0}, false}, {{0, 99}, {0, 0.99f}, false},
    };
    for (const Case& c : cases) {
        const Vec2 to = Centre() + c.moved;
        Down(Centre());
        ExpectNear(joy->rawInput(), {0, 0}, "a press alone");
        Move(to);
        ExpectNear(joy->rawInput(), c.input, "while held");
        ExpectNear(knob_->anchoredPosition, c.input * 100, "knob while held");
        Up(to);
        EXPECT_EQ(TakeFired(), c.fires) << c.moved.x << "," << c.moved.y;
        ExpectNear(joy->rawInput(), {0, 0}, "released");
        ExpectNear(knob_->anchoredPosition, {0, 0}, "knob released");
        EXPECT_TRUE(joy->CanShoot());
    }
    // With a platform drag threshold below the stick's own, drags start earlier, yet the stick
    // still holds still within its tap zone.
    events.pixelDragThreshold = 3;
    const Case early[] = {
        {{8, 0}, {0, 0}, false}, {{0, -10}, {0, 0}, false}, {{0, -10.5f}, {0, -0.105f}, false}};
    for (const Case& c : early) {
        Down(Centre());
        Move(Centre() + c.moved);
        ExpectNear(joy->rawInput(), c.input, "small platform threshold");
        Up(Centre() + c.moved);
        EXPECT_EQ(TakeFired(), c.fires) << c.moved.x << "," << c.moved.y;
    }
}

TEST_F(Stick, DeflectionDeadZoneAndKnobRange) {
    struct Case {
        float scale, handleRange, deadZone;
        Vec2 pulled;  // screen pixels from the ring's centre
        Vec2 input, knob;
    };
    const Case cases[] = {
        {1, 1, 0, {50, 0}, {0.5f, 0}, {50, 0}},
        {1, 1, 0, {300, 0}, {1, 0}, {100, 0}},  // beyond the rim: unit length
        {1, 1, 0, {150, 200}, {0.6f, 0.8f}, {60, 80}},
        {1, 0.5f, 0, {50, 0}, {0.5f, 0}, {25, 0}},
        {1, -2, 0, {50, 0}, {0.5f, 0}, {100, 0}},  // made non-negative
        {1, 1, 0.5f, {0, 50}, {0, 0}, {0, 0}},     // on the dead zone reads zero
        {1, 1, 0.5f, {0, 60}, {0, 0.6f}, {0, 60}},
        {1, 1, -0.5f, {40, 0}, {0, 0}, {0, 0}},
        {2, 1, 0, {100, 0}, {0.5f, 0}, {50, 0}},  // canvas units: the radius is 200 px
        {2, 1, 0, {0, -300}, {0, -1}, {0, -100}},
    };
    for (const Case& c : cases) {
        StickDef def;
        def.scale = c.scale;
        def.handleRange = c.handleRange;
        def.deadZone = c.deadZone;
        Build(def);
        EXPECT_GE(joy->HandleRange(), 0);
        EXPECT_GE(joy->DeadZone(), 0);
        Down(Centre());
        Move(Centre() + c.pulled);
        ExpectNear(joy->rawInput(), c.input, "input");
        ExpectNear(knob_->anchoredPosition, c.knob, "knob");
        ExpectNear(joy->Direction(), c.input, "direction");
        Up(Centre() + c.pulled);
    }
}

TEST_F(Stick, AxesAndSnapping) {
    struct Case {
        AxisOptions axes;
        bool snapX, snapY;
        float degreesFromUp;  // clockwise, towards +x; the pull is half a radius
        float horizontal, vertical;
    };
    const float s30 = 0.25f, c30 = 0.4330127f, c10 = 0.4924039f;
    const Case cases[] = {
        {AxisOptions::Both, false, false, 30, s30, c30},
        {AxisOptions::Horizontal, false, false, 30, s30, 0},
        {AxisOptions::Vertical, false, false, 30, 0, c30},
        {AxisOptions::Both, true, false, 10, 0, c10},
        {AxisOptions::Both, true, false, 30, 1, c30},
        {AxisOptions::Both, true, false, -30, -1, c30},
        {AxisOptions::Both, true, false, 170, 0, -c10},
        {AxisOptions::Both, false, true, 80, c10, 0},
        {AxisOptions::Both, false, true, 60, c30, 1},
        {AxisOptions::Both, false, true, 180, 0, -1},
        {AxisOptions::Horizontal, true, false, 30, 1, 0},
        {AxisOptions::Vertical, false, true, 120, 0, -1},
    };
    for (const Case& c : cases) {
        StickDef def;
        def.axes = c.axes;
        def.snapX = c.snapX;
        def.snapY = c.snapY;
        Build(def);
        const float a = c.degreesFromUp * kDeg2Rad;
        Down(Centre());
        Move(Centre() + Vec2{std::sin(a), std::cos(a)} * 50);
        EXPECT_NEAR(joy->Horizontal(), c.horizontal, 1e-4f) << c.degreesFromUp;
        EXPECT_NEAR(joy->Vertical(), c.vertical, 1e-4f) << c.degreesFromUp;
        Up(Centre());
    }
}

TEST_F(Stick, ASecondFingerFreezesTheStickUntilASingleFingerReleasesIt) {
    const Vec2 elsewhere{600, 1000};
    Down(Centre());
    Move(Centre() + Vec2{50, 0});
    Down(elsewhere, 1);
    Move(Centre() + Vec2{80, 0});  // two fingers: ignored
    ExpectNear(joy->rawInput(), {0.5f, 0}, "dragged with two fingers");
    Up(Centre() + Vec2{80, 0});  // two fingers: the release is ignored too
    ExpectNear(joy->rawInput(), {0.5f, 0}, "released with two fingers");
    ExpectNear(knob_->anchoredPosition, {50, 0}, "knob stays");
    EXPECT_FALSE(TakeFired());
    Up(elsewhere, 1);
    Frame();
    ExpectNear(joy->rawInput(), {0.5f, 0}, "still deflected");
    // A later single-finger tap on the stick releases it (and fires).
    Down(Centre());
    Up(Centre());
    ExpectNear(joy->rawInput(), {0, 0}, "tap");
    EXPECT_TRUE(TakeFired());
}

TEST_F(Stick, PlacementsOfTheRing) {
    const Vec2 press{100, 300};
    struct Case {
        JoystickType type;
        bool shownIdle;
        Vec2 ringAfterPress, ringAfterPull;
        Vec2 input;  // after pulling 150 px to the right of the press
    };
    const Vec2 fixedPull = Vec2{0.5f, 1.0f}.normalized();
    const Case cases[] = {
        {JoystickType::Fixed, true, {200, 200}, {200, 200}, fixedPull},
        {JoystickType::Floating, false, press, press, {1, 0}},
        // Pulled to 1.5 radii with moveThreshold 1: the ring follows by half a radius.
        {JoystickType::Dynamic, false, press, press + Vec2{50, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        StickDef def;
        def.type = c.type;
        Build(def);
        const char* what = c.type == JoystickType::Fixed      ? "fixed"
                           : c.type == JoystickType::Floating ? "floating"
                                                              : "dynamic";
        EXPECT_EQ(RingShown(), c.shownIdle) << what;
        Down(press);
        EXPECT_TRUE(RingShown()) << what;
        ExpectNear(RingOnScreen(), c.ringAfterPress, what);
        Move(press + Vec2{150, 0});
        ExpectNear(RingOnScreen(), c.ringAfterPull, what);
        ExpectNear(joy->rawInput(), c.input, what);
        Up(press + Vec2{150, 0});
        EXPECT_EQ(RingShown(), c.shownIdle) << what;
        ExpectNear(joy->rawInput(), {0, 0}, what);
    }
    // With another finger down a floating stick does not even appear.
    StickDef floating;
    floating.type = JoystickType::Floating;
    Build(floating);
    Down({600, 1000}, 1);
    Down(press);
    EXPECT_FALSE(RingShown());
}

TEST_F(Stick, AFloatingRingLandsUnderTheFingerWhereverTheAreaSits) {
    struct Case {
        float scale;
        Vec2 pivot, position, press;
    };
    const Case cases[] = {
        {1, {0, 0}, {0, 0}, {30, 370}},
        {1, {0.5f, 0.5f}, {300, 600}, {150, 450}},
        {2, {1, 0}, {500, 100}, {500, 300}},
    };
    for (const Case& c : cases) {
        StickDef def;
        def.type = JoystickType::Floating;
        def.scale = c.scale;
        def.areaPivot = c.pivot;
        def.areaPosition = c.position;
        Build(def);
        Down(c.press);
        ExpectNear(RingOnScreen(), c.press, "ring under the finger", 1e-3f);
        Up(c.press);
    }
}

TEST_F(Stick, KeyboardSteersWhileTheStickRests) {
    struct Case {
        std::vector<KeyCode> keys;
        bool steering;
        Vec2 direction;
    };
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        {{KeyCode::D}, true, {1, 0}},
        {{KeyCode::W, KeyCode::D}, true, {d, d}},
        {{KeyCode::DownArrow}, true, {0, -1}},
        {{KeyCode::D}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        Input::Reset();
        joy->keyboardSteering = c.steering;
        for (KeyCode k : c.keys)
            Input::InjectKey(k, true);
        Frame();
        ExpectNear(joy->Direction(), c.direction, "keys");
    }
    // Straight up still counts as steering for the tank (a non-zero heading).
    Input::Reset();
    joy->keyboardSteering = true;
    Input::InjectKey(KeyCode::W, true);
    Frame();
    EXPECT_NE(std::atan2(joy->Horizontal(), joy->Vertical()), 0);
    EXPECT_NEAR(joy->Vertical(), 1, 1e-6f);
    // A finger on the stick wins over the keys.
    Down(Centre());
    Move(Centre() + Vec2{-50, 0});
    ExpectNear(joy->Direction(), {-0.5f, 0}, "finger");
}

}  // namespace
}  // namespace vorx
