// The local tank: steering from the stick, floating award texts, kills and their coins.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/tank_fixture.h"
#include "game/control/variable_joystick.h"
#include "game/match/global.h"

namespace vorx::test {
namespace {

// Gives every test one local tank above the origin, with a joystick under a canvas wired to it.
// Tests hold keys, run the engine for a while, then read the tank's yaw and position; the award
// tests skip the stick and report collisions to the tank directly.
class LocalTank : public TankFixture {
protected:
    void SetUp() override {
        TankFixture::SetUp();
        tank = AddLocal({0, 0.6f, 0});
        GameObject* canvas = engine.scene().CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* stick = engine.scene().CreateGameObject("Stick", canvas->transform());
        stick->AddComponent<RectTransform>();
        tank->variableJoystick = stick->AddComponent<VariableJoystick>();
    }
    // Input state is static, so keys still held here would steer the tank of the next test.
    void TearDown() override { Input::Reset(); }

    /// Holds `keys` on the keyboard, which steers the stick while no finger deflects it.
    static void Hold(std::initializer_list<KeyCode> keys) {
        // Drops the keys of an earlier call first, so Hold({}) releases the stick.
        Input::Reset();
        for (KeyCode k : keys)
            Input::InjectKey(k, true);
        Input::BeginFrame();
    }
    float Yaw() const { return tank->transform()->eulerAngles().y; }
    Vec3 Position() const { return tank->transform()->position(); }

    PlayerUser* tank = nullptr;
};

// At 350 degrees per second, 0.1 s turns 35 degrees and 0.5 s turns 175. A turn to the right stops
// at 90, reached after about 0.257 s, while a full reversal needs 180 / 350 = 0.514 s, so 0.5 s
// falls just short and 0.54 s completes it.
TEST_F(LocalTank, SteeringByStickDirection) {
    struct Case {
        const char* what;
        std::initializer_list<KeyCode> keys;
        int autoForward;
        double seconds;
        float turned;  // degrees from the starting orientation after `seconds`
        bool moves;
    };
    // Stick directions are world directions; the turn rate is 350 degrees per second.
    const Case cases[] = {
        {"at rest", {}, 0, 0.5, 0, false},
        {"at rest, auto-forward", {}, 1, 0.5, 0, true},
        {"right", {KeyCode::D}, 0, 0.1, 35, true},
        {"right, long enough", {KeyCode::D}, 0, 0.5, 90, true},
        {"down: reversal under way", {KeyCode::S}, 0, 0.5, 175, true},
        {"down: reversal done after 0.514 s", {KeyCode::S}, 0, 0.54, 180, true},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x += 30;
        tank->transform()->SetPositionAndRotation({x, 0.6f, 0}, Quat::identity());
        // Set for each case because the global would otherwise carry over from the previous one.
        Global::rcAutoForward = c.autoForward;
        Hold(c.keys);
        const Vec3 start = Position();
        Run(c.seconds);
        // The angle between two rotations has no sign, so a reversal reads 180 whichever way the
        // tank turned.
        EXPECT_NEAR(Quat::Angle(Quat::identity(), tank->transform()->rotation()), c.turned, 0.01f);
        EXPECT_EQ((Position() - start).magnitude() > 0.01f, c.moves);
    }
}

TEST_F(LocalTank, AutoForwardDrivesStraightAtMoveSpeed) {
    Global::rcAutoForward = 1;
    // A yaw of 90 degrees faces +x, so one second of driving from the origin ends at x = moveSpeed
    // with z unchanged.
    tank->transform()->SetRotation(Quat::Euler(0, 90, 0));
    Run(1.0);
    EXPECT_NEAR(Position().x, tank->moveSpeed, 1e-3f);
    EXPECT_NEAR(Position().z, 0, 1e-3f);
}

TEST_F(LocalTank, KeepsTurningTowardTheLastHeadingOnceTheStickIsReleased) {
    Hold({KeyCode::D});
    // A single step turns the tank only part of the way to 90 degrees; the rest must come after
    // the release.
    Run(kStep);
    Hold({});
    const Vec3 after = Position();
    // Even the whole quarter turn takes under 0.26 s, so 0.3 s is enough to finish it, and the
    // tank turns without driving.
    Run(0.3);
    EXPECT_NEAR(Yaw(), 90, 0.01f);
    EXPECT_EQ(Position(), after);
}

TEST_F(LocalTank, WithSteeringOffOnlyTheCountdownRuns) {
    tank->canSteer = false;
    GameObject* panel = engine.scene().CreateGameObject("Countdown");
    tank->countdownPanel = panel;
    tank->countDownText = panel->AddComponent<Text>();
    Hold({KeyCode::D});
    Run(0.5);
    EXPECT_EQ(Yaw(), 0);
    EXPECT_EQ(Position(), (Vec3{0, 0.6f, 0}));
    // Death comes after the steering checks, so the text can only change through the countdown,
    // which keeps running.
    tank->onDeath();
    Run(1.0);
    EXPECT_EQ(tank->countDownText->text, "4");
}

TEST_F(LocalTank, AwardTextsCycleThroughElevenSlots) {
    GameObject* victim = engine.scene().CreateGameObject("Victim");
    Transform* pool = tank->textMeshPool.get();
    ASSERT_GE(pool->childCount(), 11);
    // The award number doubles as the x of the hit point, so each slot's position shows which
    // award used it last. Twelve awards over slots 0 to 10 wrap once: award 11 lands in slot 0
    // again.
    for (int i = 0; i < 12; ++i)
        tank->OnCollision(victim, 1, {static_cast<float>(i), 0, 50}, true, false, false);
    for (int slot = 0; slot <= 10; ++slot) {
        const float award = slot == 0 ? 11.0f : static_cast<float>(slot);  // slot 0 reused last
        EXPECT_EQ(pool->GetChild(slot)->position().x, award) << "slot " << slot;
    }
    // The index rests on the slot just filled, not on the next one.
    EXPECT_EQ(tank->textIndex, 0);
}

TEST_F(LocalTank, AwardTextShowsKillsAndBuildings) {
    RecordingBot* bot = AddBot({20, 0.6f, 0});
    // Differs from the current level of 1, so the text "+4Kill" shows which of the two is
    // displayed.
    bot->agoDeathLevel = 4;
    tank->level = 2;
    bot->level = 1;
    tank->OnCollisionEnter(Touch(bot->gameObject(), {20, 0.6f, 0}));
    Text* first = tank->textMeshPool->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>();
    EXPECT_EQ(first->text, "+4Kill");
    EXPECT_EQ(first->fontSize, 164);  // at scale 5
    Destructible* d = AddBuilding({-20, 0, 0}, 2, 2);
    tank->OnCollisionEnter(Touch(d->gameObject(), {-20, 0.6f, 0}));
    Text* second = tank->textMeshPool->GetChild(1)->GetChild(0)->gameObject()->GetComponent<Text>();
    EXPECT_EQ(second->text, "+2XP");
}

TEST_F(LocalTank, EveryKillIsWorthFifteenCoinsInEveryMode) {
    for (GameMode mode : {GameMode::Survival, GameMode::Classic, GameMode::Hardcore}) {
        SCOPED_TRACE(static_cast<int>(mode));
        lm->gameMode = mode;
        lm->collectedCoin = 0;
        // The kill count runs on through the modes while the coins are zeroed, hence the
        // comparison with the count before this kill.
        const int kills = tank->kill;
        GameObject* victim = engine.scene().CreateGameObject("Victim");
        tank->OnCollision(victim, 1, {}, true, false, false);
        EXPECT_EQ(lm->collectedCoin, 15);
        EXPECT_EQ(tank->kill, kills + 1);
    }
}

}  // namespace
}  // namespace vorx::test
