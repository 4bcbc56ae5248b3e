// Buildings: coins for the local tank, the fall, the explosion, re-targeting bots and the
// self-hiding strength bar.

#include <gtest/gtest.h>

#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "engine/ui/image.h"
#include "fixtures/tank_fixture.h"
#include "game/tanks/building_ui.h"

namespace vorx::test {
namespace {

using TankBuildings = TankFixture;

TEST_F(TankBuildings, CoinsForADestroyedBuildingByModeAndTank) {
    struct Case {
        GameMode mode;
        bool local;
        int coins;
    };
    // The tank's level 4 equals the building's first number, and a single ram brings it down
    // although the second number is 6. Hardcore doubles the Classic coins, Survival pays none, and
    // a bot's ram pays none in either mode tried.
    const Case cases[] = {{GameMode::Classic, true, 4},
                          {GameMode::Hardcore, true, 8},
                          {GameMode::Survival, true, 0},
                          {GameMode::Classic, false, 0},
                          {GameMode::Hardcore, false, 0}};
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.mode) << (c.local ? " local" : " bot"));
        // Each case gets its own spot 30 units further on, because the loop leaves the earlier
        // tanks and buildings in the scene.
        x += 30;
        lm->gameMode = c.mode;
        lm->collectedCoin = 0;
        // The two helpers return different pointer types, so both branches are cast to the shared
        // base for the conditional to compile.
        PlayerBase* tank = c.local ? static_cast<PlayerBase*>(AddLocal({x, 0.6f, 0}))
                                   : static_cast<PlayerBase*>(AddBot({x, 0.6f, 0}));
        tank->level = 4;
        Destructible* d = AddBuilding({x, 0, 3}, 4, 6);
        // The count carries over from case to case, so it is compared with its value just before
        // the hit, while the coins are reset to zero.
        const float counted = lm->totalDestructed;
        tank->OnCollisionEnter(Touch(d->gameObject(), {x, 0.6f, 2}));
        EXPECT_EQ(lm->collectedCoin, c.coins);
        EXPECT_EQ(lm->totalDestructed, counted + 1);  // counted whoever destroys it
    }
}

TEST_F(TankBuildings, ARamShrinksTheBuildingTowardTheTankAndHidesItHalfway) {
    RecordingBot* tank = AddBot({0, 0.6f, 0});
    tank->level = 2;
    Destructible* d = AddBuilding({0, 0, 3}, 2, 2);
    const Vec3 contact{0, 0.6f, 2};
    tank->OnCollisionEnter(Touch(d->gameObject(), contact));
    // Checked before any time runs: the colliders must go off within the collision call itself,
    // not when the fall ends.
    for (const auto& c : d->gameObject()->components())
        if (auto* col = dynamic_cast<Collider*>(c.get())) {
            EXPECT_FALSE(col->enabled());
        }
    // A block rammed down explodes from pool 1 at the contact point.
    GameObject* explosion = lm->pools[1]->GetChild(LastPooled(1))->gameObject();
    EXPECT_EQ(explosion->transform()->position(), contact);
    // At 0.14 s the move is still under way, so the building is active but already smaller, which
    // shows that shrinking goes along with the move. The next step reaches 0.20 s, past its end.
    Run(0.14);
    EXPECT_TRUE(d->gameObject()->activeSelf());
    EXPECT_LT(d->transform()->localScale().x, 1.0f);
    Run(0.06);  // the move to the tank completes after 0.175 s
    EXPECT_FALSE(d->gameObject()->activeSelf());
}

TEST_F(TankBuildings, ExplosionSizeFollowsTheBuildingAndTheHit) {
    struct Case {
        const char* tag;
        int layer;
        int pool;
        float sizePerHalfDiagonal;
        float sparks;  // start size of the explosion's child 2; 0: not touched
    };
    float x = 0;
    // Tag and layer together pick the pool: the first pair explodes from pool 0, the second from
    // pool 1, where child 2 gets its own size as well.
    for (const Case& c : {Case{"Destructible", 0, 0, 1.5f, 0}, Case{"dest", 8, 1, 1.5f, 2}}) {
        SCOPED_TRACE(c.tag);
        x += 30;
        RecordingBot* tank = AddBot({x, 0.6f, 0});
        tank->level = 3;
        Destructible* d = AddBuilding({x, 0, 3}, 1, 1, c.tag, c.layer, {2, 4, 2});
        tank->OnCollisionEnter(Touch(d->gameObject(), {x, 0.6f, 2}));
        GameObject* e = lm->pools[c.pool]->GetChild(LastPooled(c.pool))->gameObject();
        // Half of the {2, 4, 2} given to the building. The length is sqrt(1 + 4 + 1) = 2.449, so a
        // factor of 1.5 expects a start size of about 3.674.
        const float halfDiagonal = Vec3{1, 2, 1}.magnitude();
        EXPECT_NEAR(e->GetComponent<ParticleSystem>()->startSize,
                    halfDiagonal * c.sizePerHalfDiagonal, 1e-4f);
        if (c.sparks > 0) {
            EXPECT_FLOAT_EQ(e->transform()
                                ->GetChild(2)
                                ->gameObject()
                                ->GetComponent<ParticleSystem>()
                                ->startSize,
                            c.sparks);
        }
    }
}

TEST_F(TankBuildings, EveryBotHeadingForAFallingBuildingChoosesAgain) {
    RecordingBot* a = AddBot({20, 0.6f, 0});
    RecordingBot* b = AddBot({40, 0.6f, 0});
    Destructible* d = AddBuilding({0, 0, 3}, 1, 1);
    d->playersThatTargetsMe = {a, b};
    // Starts the fall directly, without a ram, so the list filled in above is all that links the
    // bots to this building.
    d->movementForce({0, 0.6f, 0}, false);
    const int id = d->gameObject()->GetInstanceID();
    // Comparing the whole list also proves that each bot was told exactly once, with the id of the
    // falling building.
    EXPECT_EQ(a->retargets, std::vector<int>{id});
    EXPECT_EQ(b->retargets, std::vector<int>{id});
}

TEST_F(TankBuildings, StrengthBarHidesOneSecondAfterItWasFirstShown) {
    GameObject* bar = MissileBar();
    bar->SetActive(true);
    Run(0.3);
    bar->SetActive(true);  // updated while still showing
    // This makes 0.98 s since the first showing, and the next step 1.02 s. Had the second
    // SetActive restarted the second, the bar would stay until 1.3 s and the last check would
    // fail.
    Run(0.68);
    EXPECT_TRUE(bar->activeSelf());
    Run(0.04);
    EXPECT_FALSE(bar->activeSelf());
}

TEST_F(TankBuildings, LocalRamShowsTheBarAboveTheBuilding) {
    PlayerUser* tank = AddLocal();
    tank->level = 3;
    // Level 3 is too low to bring this building down in one ram, so it stays standing and the bar
    // has something to show.
    Destructible* d = AddBuilding({0, 0, 3}, 8, 12);
    tank->OnCollisionEnter(Touch(d->gameObject(), {0, 0.6f, 2}));
    Transform* bar = tank->buildingBarImage.get();
    // Stops the test here when no bar was made, as the lines below dereference it.
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_EQ(bar->position(), d->transform()->position() + shell->buildingBarOffset);
    auto* fill = bar->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Image>();
    // The ram takes the tank's level, 3, off the strength of 12, which leaves 9 of 12, a fill of
    // 0.75.
    EXPECT_FLOAT_EQ(fill->fillAmount(), 9.0f / 12.0f);
}

}  // namespace
}  // namespace vorx::test
