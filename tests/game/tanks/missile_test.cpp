// Firing and missiles: the two-stage shot and re-arming, the flight, and the hit rules of direct
// and area impacts.

#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/image.h"
#include "fixtures/alloc_counter.h"
#include "fixtures/tank_fixture.h"
#include "game/match/global.h"
#include "game/tanks/bullet_forward.h"
#include "game/tanks/missile_pool.h"
#include "scene/tank_prefabs.h"

namespace vorx::test {
namespace {

// Checks a shot in two ways: whole, by calling Fire and running the clock until the missile
// exists, and in parts, by building a missile with Launch and calling its OnCollisionEnter or
// OnTriggerStay by hand. The hand-made calls give each hit rule an exact contact without waiting
// for a flight. Time moves only inside Run, so wind-ups, cooldowns and the freeing of spent
// missiles show up only after a Run. Missiles know their shooter by its index among the players,
// so the tank has to be added before its missile, and several outcomes depend on that tank's state
// at impact.
class TankMissiles : public TankFixture {
protected:
    /// A missile of `shooter` at `level`, placed at `at` and facing +z.
    BulletForward* Launch(PlayerBase* shooter, int level, Vec3 at) {
        // Instantiated straight from the prefab, so these missiles skip Fire, its wind-up and the
        // pool; a test can have several from one shooter without waiting for it to be armed again.
        GameObject* go = Instantiate(MissilePrefab(), at, Quat::identity());
        auto* missile = go->GetComponent<BulletForward>();
        missile->Set(shooter->transform()->GetSiblingIndex(), level, players);
        return missile;
    }
    /// True once the missile's object has been freed (at the end of a frame).
    bool Gone(const Ref<GameObject>& missile) {
        // Destruction takes effect at the end of a frame, so one step has to pass before the
        // handle can read null. The call therefore also moves everything else in the match on by
        // one step.
        Run(kStep);
        return !missile;
    }
};

TEST_F(TankMissiles, FireIsRefusedDuringTheStartCountdown) {
    lm->isGameStarting = true;
    PlayerUser* tank = AddLocal();
    tank->Fire();
    // Longer than a normal shot needs to leave the barrel (it is out by 0.22 s), so a missing
    // missile means the shot was refused and not merely late. The tank also stays armed: a refused
    // shot costs nothing.
    Run(0.3);
    EXPECT_TRUE(tank->fireActive);
    EXPECT_EQ(tank->lastMissile(), nullptr);
}

// Pins the timeline counted from Fire. The tank is disarmed at once, the missile appears between
// 0.18 and 0.22 s, and the tank is armed again between fireTime + 0.12 s and fireTime + 0.32 s.
// That fits a cooldown that starts when the missile leaves, not when Fire is called.
TEST_F(TankMissiles, ShotLeavesAfterTheWindUpAndTheTankIsReArmedAfterTheCooldown) {
    PlayerUser* local = AddLocal({0, 0.6f, 0});
    GameObject* button = engine.scene().CreateGameObject("FireButton");
    local->fireUIDefault = button->AddComponent<Image>();
    RecordingBot* bot = AddBot({40, 0.6f, 0});
    // The local tank and the bot go through the same checks, because firing has to work alike for
    // both; only the local tank has a button to refill.
    for (PlayerBase* tank : {static_cast<PlayerBase*>(local), static_cast<PlayerBase*>(bot)}) {
        tank->Fire();
        EXPECT_FALSE(tank->fireActive);
    }
    Run(0.18);
    EXPECT_EQ(local->lastMissile(), nullptr);
    Run(0.04);
    for (PlayerBase* tank : {static_cast<PlayerBase*>(local), static_cast<PlayerBase*>(bot)}) {
        GameObject* shot = tank->lastMissile();
        ASSERT_NE(shot, nullptr);
        // Sized from the tank: 0.3 x its scale, the second box one world unit wide.
        EXPECT_FLOAT_EQ(shot->transform()->localScale().x, 1.5f);
        // The missile carries two boxes and their order matters below, so the component list is
        // walked in order instead of asking for a single collider.
        std::vector<BoxCollider*> boxes;
        for (const auto& c : shot->components())
            if (auto* b = dynamic_cast<BoxCollider*>(c.get())) boxes.push_back(b);
        ASSERT_EQ(boxes.size(), 2u);
        // Collider sizes are in the missile's local units, so the 1.5 scale has to be divided out:
        // 1 / 1.5 local units times 1.5 gives 1 world unit.
        EXPECT_FLOAT_EQ(boxes[1]->size().x, 1.0f / 1.5f);
        EXPECT_EQ(shot->GetComponent<BulletForward>()->playerIndex,
                  tank->transform()->GetSiblingIndex());
    }
    // The button's fill shows the cooldown: almost empty just after the missile leaves, and
    // exactly 1 once the tank is armed again.
    EXPECT_LT(local->fireUIDefault->fillAmount(), 0.1f);
    Run(Global::fireTime - 0.1);
    EXPECT_FALSE(local->fireActive);
    Run(0.2);
    EXPECT_TRUE(local->fireActive);
    EXPECT_TRUE(bot->fireActive);
    EXPECT_FLOAT_EQ(local->fireUIDefault->fillAmount(), 1.0f);
}

// A pooled missile keeps its object between shots, so anything left over from the last flight
// (lock, level, swollen visual) would leak into the next one. Each round dirties the missile,
// spends it and checks that the next launch starts clean.
TEST_F(TankMissiles, PooledMissilesFlyEveryShotAsNewOnes) {
    PlayerUser* local = AddLocal({0, 0.6f, 0});
    ASSERT_TRUE(MissilePool::Instance);
    // Counted before the first shot and compared again at the end, to show that three shots in a
    // row needed no missile beyond the initial stock.
    const int built = MissilePool::Instance->built(shell->missileObject);
    EXPECT_EQ(built, MissilePool::kMissilesPerTemplate);
    GameObject* first = nullptr;
    Vec3 firstVisualScale;
    // Each shot hits something at once, so the next one reuses the same missile.
    for (int shot = 0; shot < 3; ++shot) {
        local->Fire();
        Run(0.22);
        GameObject* missile = local->lastMissile();
        ASSERT_NE(missile, nullptr);
        auto* bullet = missile->GetComponent<BulletForward>();
        // Read at the same moment of every round, 0.22 s after Fire, so equal scales mean the
        // swell restarted from its beginning and did not carry on from where the last flight left
        // it.
        const Vec3 visualScale = missile->transform()->GetChild(0)->localScale();
        if (shot == 0) {
            first = missile;
            firstVisualScale = visualScale;
        } else {
            EXPECT_EQ(missile, first);
            EXPECT_EQ(visualScale, firstVisualScale);  // the launch swell starts over
        }
        EXPECT_FALSE(bullet->hasLocked());
        EXPECT_EQ(bullet->level, local->level);
        const Vec3 at = missile->transform()->position();
        // Gives the missile a lock on a bot 3 units ahead, so that the hasLocked check of the next
        // round has something to catch if a relaunch failed to clear it.
        bullet->OnTriggerStay(*BodyOf(AddBot({at.x, 0.6f, at.z + 3})));
        EXPECT_TRUE(bullet->hasLocked());
        Destroy(missile);
        // With the 0.22 s above this makes fireTime + 0.22 s since Fire, which is enough for the
        // tank to be armed for the next round.
        Run(Global::fireTime);
        EXPECT_EQ(local->lastMissile(), nullptr);  // handles to the spent missile read null
    }
    // The pool neither grew nor lost count: the spent missiles came back, so none is still in
    // flight.
    EXPECT_EQ(MissilePool::Instance->built(shell->missileObject), built);
    EXPECT_EQ(MissilePool::Instance->inFlight(shell->missileObject), 0);
}

TEST_F(TankMissiles, AnExhaustedPoolGrowsAndSaysSoOnce) {
    AddLocal();
    MissilePool& pool = *MissilePool::Instance;
    LogCapture log;
    // Two more than the stock, so the pool has to grow twice while the message may appear only
    // once.
    const int n = MissilePool::kMissilesPerTemplate + 2;
    // No frame runs between the launches, so no missile can come back and be reused; every launch
    // past the stock has to build a new one.
    for (int i = 0; i < n; ++i)
        ASSERT_NE(pool.Launch(shell->missileObject, {0, 0.6f, 5.0f + i}, Quat::identity()),
                  nullptr);
    EXPECT_EQ(pool.built(shell->missileObject), n);
    EXPECT_EQ(pool.inFlight(shell->missileObject), n);
    EXPECT_EQ(log.Count("Missile pool exhausted: building more missiles"), 1);
}

// Buildings and tanks are struck in turn because a fall and a death run different code, and both
// have to stay free of allocations. The first pair runs before counting starts, and the other
// three pairs, six shots in all, are measured.
TEST_F(TankMissiles, ShotsThatFellBuildingsAndKillTanksAllocateNothingOnceWarm) {
    PlayerUser* local = AddLocal({0, 0.6f, 0});
    // Well above the level-1 buildings, so one hit is enough to bring each of them down.
    local->level = 10;
    local->levelStepMax = 1000;  // no level-up on the way
    std::vector<Destructible*> buildings;
    std::vector<RecordingBot*> bots;
    for (int i = 0; i < 4; ++i) {
        buildings.push_back(AddBuilding({-30.0f - 10.0f * i, 0, 30}, 1, 1));
        bots.push_back(AddBot({30.0f + 10.0f * i, 0.6f, 30}));
        // Room for the test's own record of retarget calls; growing that vector during the
        // measured shots would be counted as an allocation of the game.
        bots.back()->retargets.reserve(16);
    }
    // Fires, then strikes `target` with the missile once it is out.
    auto shootAt = [&](GameObject* target) {
        local->Fire();
        Run(0.22);
        GameObject* missile = local->lastMissile();
        ASSERT_NE(missile, nullptr);
        const Vec3 at = target->transform()->position();
        // The missile has only just left the barrel; the contact is made up at the target's
        // position, so no flight time and no other obstacle can change the outcome.
        missile->GetComponent<BulletForward>()->OnCollisionEnter(Touch(target, at));
        Run(Global::fireTime);
    };
    shootAt(buildings[0]->gameObject());  // the first of each sizes what is kept
    shootAt(bots[0]->gameObject());

    // Created only after the warm-up pair, so that what the first fall and the first death set up
    // is not counted.
    test::AllocationCounter count;
    for (int i = 1; i < 4; ++i) {
        shootAt(buildings[static_cast<size_t>(i)]->gameObject());
        shootAt(bots[static_cast<size_t>(i)]->gameObject());
    }
    EXPECT_EQ(count.allocations(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(buildings[static_cast<size_t>(i)]->hasFallen());
        EXPECT_EQ(bots[static_cast<size_t>(i)]->stats.deaths, 1);  // some are back already
    }
}

// Pins the two level rules, which differ at equality. A building falls to a missile of its own
// level or higher (5 against 5 falls, 5 against 6 stands), while a tank dies only to a higher one
// (5 against 5 survives, 5 against 4 dies).
TEST_F(TankMissiles, DirectImpactByLevel) {
    PlayerUser* local = AddLocal({0, 0.6f, -50});
    struct Case {
        const char* what;
        int missile;
        int target;  // level of the building or tank struck
        bool tank;
        bool destroyed;  // building fell, or tank died
        float steps;     // awarded to the shooter
    };
    const Case cases[] = {
        {"level-5 building", 5, 5, false, true, 5},
        {"level-6 building", 5, 6, false, false, 0},
        {"level-5 tank", 5, 5, true, false, 0},
        {"level-4 tank", 5, 4, true, true, 1},  // a bot is worth 1 before its first death
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own spot 30 units further on, away from the targets left by the
        // earlier ones.
        x += 30;
        local->level_step = 0;
        // Keeps the largest award, 5, below the level-up threshold, so level_step shows the raw
        // award and not a remainder.
        local->levelStepMax = 100;
        GameObject* target = nullptr;
        Destructible* building = nullptr;
        RecordingBot* bot = nullptr;
        if (c.tank) {
            bot = AddBot({x, 0.6f, 10});
            bot->level = c.target;
            target = bot->gameObject();
        } else {
            // Strength 20 outlasts the one hit of the level-6 case: a level-5 missile takes off 5
            // and leaves 15, so the building stands.
            building = AddBuilding({x, 0, 10}, c.target, 20);
            target = building->gameObject();
        }
        BulletForward* missile = Launch(local, c.missile, {x, 0.6f, 8});
        // Taken before the impact, because the missile's raw pointer must not be used once the
        // object has been freed.
        Ref<GameObject> ref = missile->gameObject();
        missile->OnCollisionEnter(Touch(target, {x, 0.6f, 9}));
        if (building) {
            EXPECT_EQ(building->hasFallen(), c.destroyed);
        }
        if (bot) {
            EXPECT_EQ(bot->isDeath, c.destroyed);
        }
        EXPECT_FLOAT_EQ(local->level_step, c.steps);
        // The missile is used up in all four cases, including those where the target survives.
        EXPECT_TRUE(Gone(ref));
    }
}

// A missile weaker than the building takes its own level off the strength at each hit. Level 3
// against strength 7 leaves 4, then 1, and the third hit brings the building down.
TEST_F(TankMissiles, WeakMissilesChipABuildingUntilItFalls) {
    struct Case {
        bool fromBot;
        const char* tag;
        int layer;
        bool barShown;  // a block's bar follows only the tank at index 0
    };
    float x = 0;
    // The order of the cases matters: the local tank is added first and so holds index 0, which
    // leaves higher indexes for the bots of the later cases.
    for (const Case& c : {Case{false, "dest", 8, true}, Case{true, "dest", 8, false},
                          Case{true, "Destructible", 0, true}}) {
        SCOPED_TRACE(testing::Message() << (c.fromBot ? "bot " : "local ") << c.tag);
        x += 40;
        PlayerBase* shooter = c.fromBot ? static_cast<PlayerBase*>(AddBot({x, 0.6f, -50}))
                                        : static_cast<PlayerBase*>(AddLocal({x, 0.6f, -50}));
        shooter->levelStepMax = 100;
        Destructible* d = AddBuilding({x, 0, 10}, 8, 7, c.tag, c.layer);
        // Hidden before each case, so a bar left over from the previous building cannot pass for
        // one shown by these hits.
        MissileBar()->SetActive(false);
        for (int strength : {4, 1}) {
            const int debris = LastPooled(1);
            Launch(shooter, 3, {x, 0.6f, 8})
                ->OnCollisionEnter(Touch(d->gameObject(), {x, 0.6f, 9}));
            EXPECT_EQ(d->mainLevel, strength);
            EXPECT_FALSE(d->hasFallen());
            EXPECT_NE(LastPooled(1), debris);  // debris at the contact point
        }
        EXPECT_EQ(MissileBar()->activeSelf(), c.barShown);
        if (c.barShown) {
            auto* fill = MissileBar()
                             ->transform()
                             ->GetChild(0)
                             ->GetChild(0)
                             ->gameObject()
                             ->GetComponent<Image>();
            // The fill is the strength left over the strength at the start: 1 of 7 after two hits.
            EXPECT_FLOAT_EQ(fill->fillAmount(), 1.0f / 7.0f);
            EXPECT_EQ(MissileBar()->transform()->position(), d->transform()->position());
        }
        Launch(shooter, 3, {x, 0.6f, 8})->OnCollisionEnter(Touch(d->gameObject(), {x, 0.6f, 9}));
        EXPECT_TRUE(d->hasFallen());
        EXPECT_FLOAT_EQ(shooter->level_step, 8);  // the building's level, not the missile's
        Run(1.1);
    }
}

TEST_F(TankMissiles, ShooterStateAtImpactDecidesWhatHappens) {
    // Respawning: nothing is destroyed and nothing earned; dead: a stronger building is not
    // chipped; an untagged object lets the missile fly on.
    PlayerUser* local = AddLocal({0, 0.6f, -50});
    local->onDeath();
    Destructible* weak = AddBuilding({10, 0, 10}, 1, 1);
    Destructible* strong = AddBuilding({30, 0, 10}, 9, 9);
    GameObject* wall = engine.scene().CreateGameObject("Wall");
    wall->transform()->SetPosition({50, 0, 10});

    // Level 5 against level 1 would normally bring the building down; only the shooter's state
    // prevents it.
    Launch(local, 5, {10, 0.6f, 8})->OnCollisionEnter(Touch(weak->gameObject(), {10, 0.6f, 9}));
    EXPECT_FALSE(weak->hasFallen());
    EXPECT_EQ(local->level_step, 0);
    // With a live shooter this hit would take the strength from 9 to 4.
    Launch(local, 5, {30, 0.6f, 8})->OnCollisionEnter(Touch(strong->gameObject(), {30, 0.6f, 9}));
    EXPECT_EQ(strong->mainLevel, 9);
    BulletForward* flying = Launch(local, 5, {50, 0.6f, 8});
    Ref<GameObject> ref = flying->gameObject();
    flying->OnCollisionEnter(Touch(wall, {50, 0.6f, 9}));
    EXPECT_FALSE(Gone(ref));
}

TEST_F(TankMissiles, AMissileNeverLocksOntoOrStrikesItsOwnShooter) {
    RecordingBot* shooter = AddBot({0, 0.6f, 0});
    RecordingBot* other = AddBot({30, 0.6f, 0});
    BulletForward* missile = Launch(shooter, 3, {0, 0.6f, 2});
    Ref<GameObject> ref = missile->gameObject();
    // The shooter's own body lies within reach of the trigger just after launch, so without this
    // rule a missile would turn back on the tank that fired it.
    missile->OnTriggerStay(*BodyOf(shooter));
    EXPECT_FALSE(missile->hasLocked());
    missile->OnCollisionEnter(Touch(shooter->gameObject(), {0, 0.6f, 1}));
    // Touching its own tank does not use the missile up, and the same one goes on to lock a target
    // below.
    EXPECT_FALSE(Gone(ref));
    missile->OnTriggerStay(*BodyOf(other));
    EXPECT_EQ(missile->lockedTarget(), BodyOf(other)->gameObject());
}

// Everything is laid out around the missile at the origin. With r = 5 the two buildings inside
// stand 3.5 units away, the one outside 6.5, the victim 2 and the local tank about 1.4. The local
// tank is the closest and weakest of the tanks, so its survival can only come from being exempt.
TEST_F(TankMissiles, AreaImpactStrikesEverythingInItsRadiusButTheLocalTank) {
    constexpr int kLevel = 20;
    const float r = Global::baseAoeRadius + Global::aoeMultiplier * kLevel;  // 5 units
    PlayerUser* local = AddLocal({100, 0.6f, 1});
    RecordingBot* shooter = AddBot({-50, 0.6f, -50});
    shooter->levelStepMax = 1000;
    shooter->MakeMissileAoE();
    RecordingBot* victim = AddBot({-2, 0.6f, 0});
    victim->level = 5;
    local->level = 1;
    local->transform()->SetPosition({1, 0.6f, 1});
    Destructible* inside = AddBuilding({0, 0, r - 1.5f}, 10, 10, "dest", 8, {1, 1, 1});
    Destructible* strong = AddBuilding({r - 1.5f, 0, 0}, 30, 50, "dest", 8, {1, 1, 1});
    Destructible* outside = AddBuilding({0, 0, -(r + 1.5f)}, 1, 1, "Destructible", 0, {1, 1, 1});
    // No physics step runs before the impact, so the new positions have to be pushed to the
    // physics by hand or the area query would work with stale ones.
    Physics::SyncTransforms();

    BulletForward* missile = Launch(shooter, kLevel, {0, 0.6f, 0});
    Ref<GameObject> ref = missile->gameObject();
    missile->OnCollisionEnter(Touch(inside->gameObject(), {0, 0.6f, 2}));

    EXPECT_TRUE(inside->hasFallen());
    EXPECT_FALSE(inside->gameObject()->activeSelf());  // an area hit removes it at once
    // Its explosion stands at the building, not at the contact point.
    bool explosionAtBuilding = false;
    // The whole pool is searched because one area impact can place several explosions, and which
    // pooled object ends up at which target is not fixed.
    for (int i = 0; i < lm->pools[1]->childCount(); ++i) {
        GameObject* e = lm->pools[1]->GetChild(i)->gameObject();
        explosionAtBuilding |=
            e->activeSelf() && e->transform()->position() == inside->transform()->position();
    }
    EXPECT_TRUE(explosionAtBuilding);
    // mainLevel holds the strength, not the level: the level-20 missile is too weak for this
    // level-30 building and takes 20 off its 50.
    EXPECT_EQ(strong->mainLevel, 30);
    EXPECT_FALSE(outside->hasFallen());
    EXPECT_TRUE(victim->isDeath);
    EXPECT_FALSE(local->isDeath);
    EXPECT_FLOAT_EQ(shooter->level_step, 10 + 1);  // the building and the victim's worth
    EXPECT_TRUE(Gone(ref));
}

// Whether a hit is direct or by area is read from the shooter at impact, not stored in the missile
// at launch. The second building stands only 2 units away, well inside the 5-unit radius of a
// level-20 missile, so it survives only because the effect is over.
TEST_F(TankMissiles, AnAreaEffectThatEndedDuringFlightGivesADirectHit) {
    RecordingBot* shooter = AddBot({-50, 0.6f, -50});
    shooter->MakeMissileAoE();
    BulletForward* missile = Launch(shooter, 20, {0, 0.6f, 0});
    Destructible* touched = AddBuilding({0, 0, 2}, 1, 1, "dest", 8, {1, 1, 1});
    Destructible* near = AddBuilding({2, 0, 0}, 1, 1, "dest", 8, {1, 1, 1});
    Physics::SyncTransforms();
    shooter->MakeMissileDefault();
    missile->OnCollisionEnter(Touch(touched->gameObject(), {0, 0.6f, 1.5f}));
    EXPECT_TRUE(touched->hasFallen());
    EXPECT_TRUE(touched->gameObject()->activeSelf());  // a direct hit shrinks it first
    EXPECT_FALSE(near->hasFallen());
}

TEST_F(TankMissiles, FlightThroughThePhysics) {
    // A fired missile flies from the muzzle, ignores its own tank, locks onto the building
    // ahead and destroys it; one that meets nothing is gone 5 s after launch.
    PlayerUser* tank = AddLocal({0, 0.6f, 0});
    Destructible* d = AddBuilding({1, 0, 14}, 1, 1, "dest", 8, {1, 2, 1});
    tank->Fire();
    Run(0.22);
    Ref<GameObject> shot = tank->lastMissile();
    ASSERT_TRUE(shot);
    // Covers the flight, the hit and the frame that frees the missile, so the handle taken above
    // reads null afterwards.
    Run(1.0);
    EXPECT_TRUE(d->hasFallen());
    EXPECT_FALSE(shot);
    EXPECT_FLOAT_EQ(tank->level_step, 1);
    EXPECT_FALSE(tank->isDeath);

    // Arms the tank by hand, so the second shot does not depend on how much of the cooldown has
    // passed.
    tank->fireActive = true;
    tank->transform()->SetRotation(Quat::Euler(0, 180, 0));  // toward empty ground
    tank->Fire();
    Run(0.22);
    Ref<GameObject> stray = tank->lastMissile();
    ASSERT_TRUE(stray);
    // The missile leaves about 0.2 s after Fire, so its 5 s end near 5.2 s. This stops at 5.12 s,
    // with the missile still flying, and the next Run reaches 5.24 s.
    Run(4.9);
    EXPECT_TRUE(stray);
    Run(0.12);
    EXPECT_FALSE(stray);
}

}  // namespace
}  // namespace vorx::test
