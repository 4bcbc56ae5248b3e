// Pickups: what each kind does, how long, how effects stack, and when the pickup comes back.

#include <gtest/gtest.h>

#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "fixtures/tank_fixture.h"
#include "game/match/global.h"

namespace vorx::test {
namespace {

// Hands pickups to tanks by calling the trigger handler directly, then moves the clock to just
// before and just after an effect should end and compares the tank with its starting values. Only
// the last test leaves the touch to the physics. A pickup is out when one child is shown and its
// trigger is on, and taken when neither holds; the index of the shown child is the number of its
// kind.
class TankPowerUps : public TankFixture {
protected:
    /// The child shown (-1: none; -2: more than one).
    static int Shown(PowerUp* p) {
        int shown = -1;
        for (int i = 0; i < p->transform()->childCount(); ++i)
            if (p->transform()->GetChild(i)->gameObject()->activeSelf())
                shown = shown == -1 ? i : -2;
        return shown;
    }
    static bool TriggerOn(PowerUp* p) {
        return p->gameObject()->GetComponent<Collider>()->enabled();
    }
    void Take(PowerUp* p, PlayerBase* tank) { p->OnTriggerEnter(*BodyOf(tank)); }

    // Read from the game's own table, so the expected speeds follow a change of the bonus.
    const float kSpeed = static_cast<float>(Global::powerUpValues.at(PowerUpType::Speed));
};

TEST_F(TankPowerUps, LevelKindGrantsALevelAndComesBackFiveToNineSecondsLater) {
    // The return delay varies within a range, so several rounds are played, each with a new tank
    // and pickup.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const float x = 30.0f * static_cast<float>(round);
        PlayerUser* tank = AddLocal({x, 0.6f, -30});
        PowerUp* p = AddPickup({x, 0, 30}, PowerUpType::Level);
        EXPECT_EQ(Shown(p), 2);
        Take(p, tank);
        EXPECT_EQ(tank->level, 2);
        // The local tank's level-up adds 10 to the starting maximum of 5.
        EXPECT_EQ(tank->levelStepMax, 15);
        EXPECT_EQ(Shown(p), -1);
        EXPECT_FALSE(TriggerOn(p));
        Run(4.98);
        EXPECT_EQ(Shown(p), -1);
        // The two waits add up to 9.02 s, just past the longest delay. The pickup may return as
        // another kind, so only the presence of a child is checked.
        Run(4.04);
        EXPECT_GE(Shown(p), 0);
        EXPECT_TRUE(TriggerOn(p));
    }
}

TEST_F(TankPowerUps, OnlyTankBodiesTakePickups) {
    PowerUp* p = AddPickup({0, 0, 30}, PowerUpType::Speed);
    GameObject* other = engine.scene().CreateGameObject("Crate");
    auto* box = other->AddComponent<BoxCollider>();
    p->OnTriggerEnter(*box);
    EXPECT_EQ(Shown(p), 1);
    EXPECT_TRUE(TriggerOn(p));
}

TEST_F(TankPowerUps, SpeedBoostsStackAndEachEndTakesOffItsOwnBonus) {
    PlayerUser* tank = AddLocal();
    const float base = tank->moveSpeed;
    PowerUp* first = AddPickup({20, 0, 30}, PowerUpType::Speed);
    PowerUp* second = AddPickup({40, 0, 30}, PowerUpType::Speed);
    Take(first, tank);
    EXPECT_FLOAT_EQ(tank->moveSpeed, base + kSpeed);
    EXPECT_TRUE(tank->isSpeedUp);
    EXPECT_TRUE(tank->speedParticules->activeSelf());
    Run(1.0);
    Take(second, tank);
    EXPECT_FLOAT_EQ(tank->moveSpeed, base + 2 * kSpeed);
    // Now at 5.02 s. The second boost was taken at 1 s and ends at 6 s, so exactly one bonus is
    // left, and the next Run reaches 6.02 s.
    Run(4.02);  // the first ends after 5 s: its end clears the flags though the second runs
    EXPECT_FLOAT_EQ(tank->moveSpeed, base + kSpeed);
    EXPECT_FALSE(tank->isSpeedUp);
    EXPECT_FALSE(tank->speedParticules->activeSelf());
    Run(1.0);
    EXPECT_FLOAT_EQ(tank->moveSpeed, base);
}

TEST_F(TankPowerUps, ABotsSpeedGoesToItsAgent) {
    RecordingBot* bot = AddBot({0, 0.6f, 0});
    bot->SetAgentSpeed(6);
    const float speed = bot->moveSpeed;
    PowerUp* p = AddPickup({20, 0, 30}, PowerUpType::Speed);
    Take(p, bot);
    EXPECT_FLOAT_EQ(bot->agentSpeed(), 6 + kSpeed);
    EXPECT_FLOAT_EQ(bot->moveSpeed, speed);
    EXPECT_TRUE(bot->speedParticules->activeSelf());
    bot->SetAgentSpeed(bot->moveSpeed);  // a respawn meanwhile resets the agent
    Run(5.02);
    // The end takes the bonus off the agent speed it finds at that moment, so the result follows
    // from the reset value and not from the 6 set at the start.
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed - kSpeed);
    EXPECT_FALSE(bot->isSpeedUp);
}

TEST_F(TankPowerUps, OverlappingAreaEffectsLastUntilTheLastEnds) {
    PlayerUser* tank = AddLocal();
    PowerUp* first = AddPickup({20, 0, 30}, PowerUpType::AoE);
    PowerUp* second = AddPickup({40, 0, 30}, PowerUpType::AoE);
    Take(first, tank);
    Run(2.0);
    Take(second, tank);
    EXPECT_EQ(tank->aoeCount, 2);
    // An area effect lasts 10 s, so the first ends at 10 s and the second, taken at 2 s, at 12 s.
    // The count keeps the effect on between the two; a plain flag would be cleared by the first
    // end.
    Run(8.02);  // the first has ended
    EXPECT_TRUE(tank->isMissileAoE);
    EXPECT_EQ(tank->aoeCount, 1);
    Run(2.0);
    EXPECT_FALSE(tank->isMissileAoE);
    EXPECT_EQ(tank->aoeCount, 0);
}

TEST_F(TankPowerUps, ATimedPickupReturnsTheMomentItsEffectEnds) {
    PlayerUser* tank = AddLocal();
    PowerUp* p = AddPickup({20, 0, 30}, PowerUpType::Speed);
    Take(p, tank);
    Run(4.98);
    EXPECT_EQ(Shown(p), -1);
    // Brings the clock to 5.00 s, the end of the boost itself: a timed kind has no extra delay
    // after its effect.
    Run(0.02);
    EXPECT_GE(Shown(p), 0);
    EXPECT_EQ(Shown(p), static_cast<int>(p->powerUpType));
    // Whatever kind came back, its duration type must match it: only the level kind is infinite.
    EXPECT_EQ(p->durationType == DurationType::Infinite, p->powerUpType == PowerUpType::Level);
}

TEST_F(TankPowerUps, ATankDrivingOntoAPickupTakesIt) {
    PowerUp* p = AddPickup({0, 0, 0}, PowerUpType::AoE);
    // The pickup goes through a physics step first, so that the tank's arrival is what starts the
    // overlap.
    Run(kStep);
    PlayerUser* tank = AddLocal({0, 0.6f, 0});
    Run(2 * kStep);
    EXPECT_TRUE(tank->isMissileAoE);
    EXPECT_EQ(Shown(p), -1);
}

}  // namespace
}  // namespace vorx::test
