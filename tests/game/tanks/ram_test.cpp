// Rams: who destroys, kills, chips or bounces, and the knock-back that follows.

#include <gtest/gtest.h>

#include "engine/physics/rigidbody.h"
#include "engine/tween/tweens.h"
#include "fixtures/tank_fixture.h"
#include "game/match/global.h"

namespace vorx::test {
namespace {

using TankRams = TankFixture;

TEST_F(TankRams, BuildingOutcomeByLevel) {
    struct Case {
        int tankLevel;
        int buildingLevel;
        int strength;
        const char* tag;
        int layer;
        bool dead;
        // expected
        bool destroyed;
        int strengthAfter;
        float steps;
        bool pushed;
        int debrisPool;  // -1: none
    };
    const Case cases[] = {
        {6, 6, 10, "dest", 8, false, true, 10, 6, false, -1},       // own level: destroyed
        {5, 6, 10, "dest", 8, false, false, 5, 0, true, 2},         // chipped, block debris
        {2, 9, 1, "dest", 8, false, true, -1, 9, false, -1},        // last strength: destroyed
        {2, 9, 5, "dest", 8, true, false, 5, 0, false, -1},         // a dead tank does nothing
        {1, 3, 5, "Destructible", 0, false, false, 4, 0, true, 3},  // a prop: impact debris
        {1, 3, 5, "dest", 0, false, false, 4, 0, true, 3},          // block off layer 8
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tank " << c.tankLevel << " vs " << c.tag << " "
                                        << c.buildingLevel << "/" << c.strength);
        x += 30;
        RecordingBot* tank = AddBot({x, 0.6f, 0});
        Destructible* d = AddBuilding({x, 0, 20}, c.buildingLevel, c.strength, c.tag, c.layer);
        tank->level = c.tankLevel;
        tank->levelStepMax = 100;
        tank->isDeath = c.dead;
        const int debris[4] = {LastPooled(0), LastPooled(1), LastPooled(2), LastPooled(3)};

        tank->OnCollisionEnter(Touch(d->gameObject(), {x, 0.6f, 19}));

        EXPECT_EQ(d->hasFallen(), c.destroyed);
        EXPECT_EQ(d->mainLevel, c.strengthAfter);
        EXPECT_FLOAT_EQ(tank->level_step, c.steps);
        EXPECT_EQ(tank->backForceActive(), c.pushed);
        EXPECT_EQ(tank->agentEnabled(), !c.pushed);
        for (int k = 2; k <= 3; ++k) {
            EXPECT_EQ(LastPooled(k) != debris[k], k == c.debrisPool) << "pool " << k;
        }
        if (c.pushed) {
            EXPECT_LT(tank->rb->velocity().z, -1.0f);  // thrown backward
        }
    }
}

TEST_F(TankRams, TanksOfEqualLevelBounceAndTheWeakerDies) {
    struct Case {
        int a, b;
        bool aDies, bDies;
        float aSteps, bSteps;
    };
    float x = 0;
    // The winner earns the loser's agoDeathLevel as it reads it: a bot's is 1 until it dies and
    // then the level it died at, so a loser whose handler runs first is worth its old level.
    for (const Case& c : {Case{4, 4, false, false, 0, 0}, Case{4, 5, true, false, 0, 4},
                          Case{7, 3, false, true, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        x += 40;
        RecordingBot* a = AddBot({x, 0.6f, 0});
        RecordingBot* b = AddBot({x, 0.6f, 3});
        a->level = c.a;
        b->level = c.b;
        a->levelStepMax = b->levelStepMax = 100;
        // Both tanks run their own handler for the same contact.
        a->OnCollisionEnter(Touch(b->gameObject(), {x, 0.6f, 1.5f}));
        b->OnCollisionEnter(Touch(a->gameObject(), {x, 0.6f, 1.5f}));
        EXPECT_EQ(a->isDeath, c.aDies);
        EXPECT_EQ(b->isDeath, c.bDies);
        EXPECT_FLOAT_EQ(a->level_step, c.aSteps);
        EXPECT_FLOAT_EQ(b->level_step, c.bSteps);
        const bool bounce = c.a == c.b;
        EXPECT_EQ(a->backForceActive(), bounce);
        EXPECT_EQ(b->backForceActive(), bounce);
    }
}

TEST_F(TankRams, PressingAgainstABuildingRepeatsTheKnockBackEveryHalfSecond) {
    RecordingBot* tank = AddBot({0, 0.6f, 0});
    Destructible* d = AddBuilding({0, 0, 3}, 9, 100);
    const Collision touch = Touch(d->gameObject(), {0, 0.6f, 2});
    // One stay message per 0.02 s physics step; debris marks each knock-back.
    auto press = [&](int steps) {
        for (int i = 0; i < steps; ++i)
            tank->OnCollisionStay(touch);
        return LastPooled(2) + 1;  // knock-backs so far (the pool holds 3)
    };
    EXPECT_EQ(press(24), 0);  // 0.48 s
    EXPECT_EQ(press(2), 1);   // 0.52 s
    EXPECT_EQ(press(22), 1);  // the count started again at the knock-back
    EXPECT_EQ(press(4), 2);   // 1.04 s
}

TEST_F(TankRams, LocalKnockBackWithAndWithoutSpeedUp) {
    struct Case {
        bool speedUp;
        float push;
        double pause;
        bool shake;
    };
    const float perLevel = Global::backForcePerLevel * 2;
    for (const Case& c : {Case{false, Global::backForceDefault + perLevel, 0.25, true},
                          Case{true, Global::upgradedBackForceDefault + perLevel, 0.125, false}}) {
        SCOPED_TRACE(c.speedUp ? "speed-up" : "normal");
        Tweens::Kill(camera);
        PlayerUser* tank = AddLocal({c.speedUp ? 50.0f : 0.0f, 0.6f, 0});
        tank->level = 2;
        tank->isSpeedUp = c.speedUp;
        Destructible* d = AddBuilding(tank->transform()->position() + Vec3{0, 0, 3}, 9, 100);
        tank->OnCollisionEnter(Touch(d->gameObject(), {0, 0.6f, 2}));
        EXPECT_NEAR(tank->rb->velocity().magnitude(), c.push, 1e-4f);
        EXPECT_EQ(Tweens::IsTweening(camera), c.shake);
        // A second ram within the pause throws debris but adds no push.
        const int debris = LastPooled(2);
        tank->collisionTab(d->gameObject(), {0, 0.6f, 2}, true);
        EXPECT_NE(LastPooled(2), debris);
        EXPECT_NEAR(tank->rb->velocity().magnitude(), c.push, 1e-4f);
        Run(c.pause - kStep);
        EXPECT_TRUE(tank->backForceActive());
        Run(2 * kStep);
        EXPECT_FALSE(tank->backForceActive());
    }
}

TEST_F(TankRams, DrivingIntoABuildingDestroysItThroughThePhysics) {
    Global::rcAutoForward = 1;
    PlayerUser* tank = AddLocal({0, 0.6f, 0});
    tank->level = 3;
    Destructible* d = AddBuilding({0, 0, 4}, 3, 6, "Destructible", 0, {1, 1, 1});
    Run(1.0);
    EXPECT_TRUE(d->hasFallen());
    EXPECT_FALSE(d->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(tank->level_step, 3);
    EXPECT_EQ(lm->totalDestructed, 1.0f);
}

}  // namespace
}  // namespace vorx::test
