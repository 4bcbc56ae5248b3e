#include "game/control/player_npc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "fixtures/tank_fixture.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/destructible.h"
#include "scene/tank_prefabs.h"

namespace vorx::test {
namespace {

// Real bots (the template with its agent) in the small tank arena. There is no nav mesh here:
// the agent keeps its settings but drives nowhere, so the tests see the choices alone.
class Bots : public TankFixture {
protected:
    /// A bot from the template at `position`, switched on; its start hook runs at the next step.
    PlayerNPC* AddNpc(Vec3 position) {
        Scene& s = engine.scene();
        PlayerNPC* bot = nullptr;
        {
            Scene::BuildScope scope(s);
            bot = BuildBotTank(s, players);
            bot->transform()->SetPosition(position);
            bot->username = "npc" + std::to_string(players->childCount());
        }
        bot->SetEnabled(true);
        return bot;
    }
    /// A bot whose start hook has run, with no rivals yet (so it has chosen nothing).
    PlayerNPC* StartedNpc(Vec3 position) {
        PlayerNPC* bot = AddNpc(position);
        engine.Step(kStep);
        return bot;
    }
    /// A "dest" block of `level` at distance `d` along +x from the origin.
    Destructible* Block(float d, int level) { return AddBuilding({d, 0, 0}, level, level); }

    static bool Targets(const Destructible* d, const PlayerNPC* bot) {
        const auto& list = d->playersThatTargetsMe;
        return std::find(list.begin(), list.end(), bot) != list.end();
    }
    static bool SameGround(Vec3 a, Vec3 b) {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }
};

TEST_F(Bots, StartHookSetsUpTheBot) {
    for (GameMode mode : {GameMode::Survival, GameMode::Classic}) {
        SCOPED_TRACE(static_cast<int>(mode));
        lm->gameMode = mode;
        PlayerNPC* bot = AddNpc({0, 0.6f, 0});
        bot->overlapRadius = 7;
        bot->SetAgentSpeed(0);
        engine.Step(kStep);
        EXPECT_FLOAT_EQ(bot->botAttackRadius, mode == GameMode::Survival
                                                  ? Global::SurvivalBotAttackRadiusDefault
                                                  : Global::OtherBotAttackRadiusDefault);
        EXPECT_EQ(bot->agoDeathLevel, 1);
        EXPECT_EQ(bot->levelUp_effect.get(), bot->transform()->GetChild(3)->GetChild(1));
        EXPECT_FLOAT_EQ(bot->searchRadiusDefault(), 7);
        EXPECT_FLOAT_EQ(bot->agentSpeed(), bot->moveSpeed);
        EXPECT_TRUE(bot->IsInvoking("FireTrigger"));
        const auto* name =
            bot->transform()->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>();
        EXPECT_EQ(name->text, bot->username);
        bot->gameObject()->SetActive(false);
    }
}

// The nearest weaker tank is hunted at once only strictly inside the attack radius; at the
// radius or beyond the random choice is drawn (it consumes one draw, a direct hunt none).
TEST_F(Bots, AttackRadiusIsStrict) {
    struct Case {
        float distance;
        bool direct;
    };
    float z = 0;
    for (const Case& c : {Case{2.4f, true}, Case{2.5f, false}, Case{2.6f, false}}) {
        SCOPED_TRACE(c.distance);
        z += 30;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        PlayerNPC* prey = StartedNpc({c.distance, 0.6f, z});
        ASSERT_FLOAT_EQ(bot->botAttackRadius, 2.5f);
        bot->level = 2;
        bot->otherPlayers = {prey};
        const Random::State before = Random::state();
        bot->SetRandomTarget(0);
        const Random::State after = Random::state();
        const bool drew = before.s0 != after.s0 || before.s1 != after.s1 || before.s2 != after.s2 ||
                          before.s3 != after.s3;
        EXPECT_EQ(!drew, c.direct);
        if (c.direct) {
            EXPECT_TRUE(bot->isHunting());
            EXPECT_EQ(bot->targetPlayer.get(), prey);
            ASSERT_EQ(prey->playersThatTargetMe.size(), 1u);
        }
    }
}

// Prey are weaker, not counting down a respawn, active; the nearest wins.
TEST_F(Bots, HuntsTheNearestEligiblePrey) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    PlayerNPC* far = StartedNpc({2.2f, 0.6f, 0});
    PlayerNPC* equal = StartedNpc({0.5f, 0.6f, 10});
    PlayerNPC* respawning = StartedNpc({1.0f, 0.6f, 20});
    PlayerNPC* inactive = StartedNpc({1.2f, 0.6f, 30});
    PlayerNPC* near = StartedNpc({-1.5f, 0.6f, 0});
    bot->level = 3;
    equal->level = 3;
    respawning->respawnActive = true;
    inactive->gameObject()->SetActive(false);
    bot->otherPlayers = {far, equal, respawning, inactive, near};
    bot->SetRandomTarget(0);
    EXPECT_TRUE(bot->isHunting());
    EXPECT_EQ(bot->targetPlayer.get(), near);

    // Equally near (both at one point): the first of otherPlayers.
    PlayerNPC* a = StartedNpc({0, 0.6f, -40});
    PlayerNPC* b = StartedNpc({0, 0.6f, 40});
    const Vec3 point = bot->transform()->position() + Vec3{0, 0, 6};
    a->transform()->SetPosition(point);
    b->transform()->SetPosition(point);
    bot->botAttackRadius = 10;  // hunted at once
    bot->otherPlayers = {b, a};
    bot->SetRandomTarget(0);
    EXPECT_EQ(bot->targetPlayer.get(), b);
    bot->otherPlayers = {a, b};
    bot->SetRandomTarget(0);
    EXPECT_EQ(bot->targetPlayer.get(), a);
}

// Four random choices in five head for a building, the fifth hunts the nearest weaker tank
// wherever it is; the split follows the seeded generator draw for draw.
TEST_F(Bots, RandomChoiceSplitsFourBuildingsToOneHunt) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    PlayerNPC* prey = StartedNpc({0, 0.6f, 60});  // far beyond the attack radius
    Block(5, 1);
    bot->level = 2;
    bot->otherPlayers = {prey};

    constexpr int kDraws = 2000;
    Random::InitState(2024);
    int expectedHunts = 0;
    for (int i = 0; i < kDraws; ++i)
        if (Random::Range(0, 5) == 0) ++expectedHunts;

    Random::InitState(2024);
    int hunts = 0;
    for (int i = 0; i < kDraws; ++i) {
        bot->SetRandomTarget(0);
        if (bot->isHunting()) ++hunts;
    }
    EXPECT_EQ(hunts, expectedHunts);
    EXPECT_NEAR(hunts / static_cast<double>(kDraws), 0.2, 0.03);
}

// The strongest building within the level limit: the bot's own level up to the threshold,
// one above it beyond.
TEST_F(Bots, BuildingLevelLimitFollowsTheThreshold) {
    ASSERT_EQ(Global::botTargetingLevelThreshold, 5);
    struct Case {
        int botLevel;
        int chosen;
    };
    float z = 0;
    for (const Case& c : {Case{1, 1}, Case{5, 5}, Case{6, 7}, Case{9, 10}}) {
        SCOPED_TRACE(c.botLevel);
        z += 40;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        bot->level = c.botLevel;
        std::vector<Destructible*> buildings;
        for (int level : {c.botLevel - 1, c.botLevel, c.botLevel + 1, c.botLevel + 2})
            if (level >= 1)
                buildings.push_back(AddBuilding(
                    {3.0f * static_cast<float>(buildings.size() + 1), 0, z}, level, level));
        bot->SetTargetBuilding(0, false);
        for (Destructible* d : buildings) {
            const bool chosen = d->level == c.chosen;
            EXPECT_EQ(Targets(d, bot), chosen) << "level " << d->level;
            if (chosen) {
                EXPECT_TRUE(SameGround(bot->targetBuilding, d->transform()->position()));
            }
        }
        EXPECT_FALSE(bot->isHunting());
    }
}

TEST_F(Bots, SearchSkipsWhatIsNoGoal) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    Destructible* goal = AddBuilding({6, 0, 0}, 1, 1, "Destructible", 0);
    AddBuilding({3, 0, 0}, 1, 1)->gameObject()->SetActive(false);  // fell earlier
    {
        // A wall: a solid collider on a searched layer, without a building component.
        Scene::BuildScope scope(engine.scene());
        GameObject* wall = engine.scene().CreateGameObject("Wall");
        wall->transform()->SetPosition({-3, 0, 0});
        wall->AddComponent<BoxCollider>()->SetSize({1, 3, 8});
    }
    bot->level = 9;
    bot->SetTargetBuilding(0, true);  // even without the level limit
    EXPECT_TRUE(Targets(goal, bot));
    EXPECT_TRUE(SameGround(bot->targetBuilding, goal->transform()->position()));
    // Choosing the same building again does not list the bot twice.
    bot->SetTargetBuilding(0, false);
    EXPECT_EQ(goal->playersThatTargetsMe.size(), 1u);
}

// A building that fell is passed over in the first circle only: grown searches exclude nothing.
TEST_F(Bots, FallenBuildingIsExcludedAtTheFirstRadius) {
    struct Case {
        float fallenAt, otherAt;
        bool choosesFallen;
    };
    float z = 0;
    for (const Case& c : {Case{4, 8, false}, Case{4, 12, true}}) {
        SCOPED_TRACE(c.otherAt);
        z += 60;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        bot->level = 2;
        Destructible* fallen = AddBuilding({c.fallenAt, 0, z}, 2, 2);
        Destructible* other = AddBuilding({c.otherAt, 0, z}, 1, 1);
        bot->SetTargetBuilding(fallen->gameObject()->GetInstanceID(), false);
        EXPECT_EQ(Targets(fallen, bot), c.choosesFallen);
        EXPECT_EQ(Targets(other, bot), !c.choosesFallen);
    }
}

// From a fresh count the search tries r, r + i, ... r + (m - 1) i with the limit, then the last
// radius once more without it; a failed hunt starts the count at 1 (one radius fewer). With
// nothing at all in reach the search ends there, the goal unchanged.
TEST_F(Bots, SearchGrowsThenDropsTheLimitThenEnds) {
    struct Case {
        int maxCount;
        float strongAt;  // a level-4 building, beyond a level-1 bot's limit
        bool fromHunt;   // the search starts from a hunt with no prey
        bool found;
    };
    const Case cases[] = {
        {10, 53, false, true},  // last radius 10 + 9 x 5 = 55 (the block is 2 wide)
        {10, 57.5f, false, false}, {3, 19, false, true},  // radii 10, 15, 20; unlimited at 20
        {3, 19, true, false},                             // radii 10, 15; unlimited at 15
        {3, 14, true, true},
    };
    float z = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxCount << " " << c.strongAt << " " << c.fromHunt);
        z += 150;
        shell->maxRadiusEnlargeCount = c.maxCount;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        Destructible* strong = AddBuilding({c.strongAt, 0, z}, 4, 4);
        const Vec3 before{-7, 0, 7};
        bot->targetBuilding = before;
        if (c.fromHunt)
            bot->SetTargetPlayer(nullptr);  // no rivals at all: no prey
        else
            bot->SetTargetBuilding(0, false);
        EXPECT_EQ(Targets(strong, bot), c.found);
        EXPECT_TRUE(
            SameGround(bot->targetBuilding, c.found ? strong->transform()->position() : before));
        // Every search, found or not, leaves the count and the radius ready for the next one.
        EXPECT_EQ(bot->searchGrowthSteps(), 0);
        EXPECT_FLOAT_EQ(bot->overlapRadius, bot->searchRadiusDefault());
    }
}

// The growing search done the plain way, one OverlapSphere per circle: the building chosen, or
// null when the search ends without one. `steps` is the growth count the search starts from;
// `grow` makes it start with a growth step.
const GameObject* CircleByCircle(const PlayerNPC& bot, const Maintainer& shell, int excluded,
                                 bool anyLevel, int steps, bool grow) {
    const int limit = bot.level > Global::botTargetingLevelThreshold ? bot.level + 1 : bot.level;
    float radius = bot.overlapRadius;
    std::vector<Collider*> hits;
    for (;;) {
        if (grow) {
            if (++steps > shell.maxRadiusEnlargeCount) return nullptr;
            // Grown circles exclude nothing and keep the limit, but for the last.
            anyLevel = steps >= shell.maxRadiusEnlargeCount;
            if (!anyLevel) radius += shell.overlapRadiusIncremental;
            excluded = 0;
        }
        grow = true;
        Physics::OverlapSphere(bot.transform()->position(), radius, shell.npcLayerMask, hits,
                               QueryTriggerInteraction::Ignore);
        const GameObject* best = nullptr;
        int bestLevel = 0;
        for (Collider* c : hits) {
            const GameObject* go = c->gameObject();
            if (!go->activeInHierarchy() || go->GetInstanceID() == excluded) continue;
            const auto* d = go->GetComponent<Destructible>();
            if (!d || (!anyLevel && d->level > limit)) continue;
            if (!best || d->level > bestLevel) {
                best = go;
                bestLevel = d->level;
            }
        }
        if (best) return best;
    }
}

// On random city blocks the bot picks exactly the building the plain circle-by-circle search
// picks: levels drawn from a few values (ties everywhere), faces right on the circles, buildings
// that fell, walls, exclusions, short and long searches, and all three ways into the search.
TEST_F(Bots, SearchChoosesAsCircleByCircle) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    int found = 0, deep = 0;
    for (int layout = 0; layout < 300; ++layout) {
        SCOPED_TRACE(layout);
        shell->maxRadiusEnlargeCount = 1 + static_cast<int>(rng() % 11);
        shell->overlapRadiusIncremental = layout % 3 ? 5.0f : uniform(1, 8);
        bot->level = 1 + static_cast<int>(rng() % 9);
        // One layout in six is a few buildings scattered far and wide, mostly out of reach.
        const bool sparse = layout % 6 == 5;
        const int spread = sparse ? 150 : 15 + static_cast<int>(rng() % 50);

        std::vector<GameObject*> objects;
        std::vector<Destructible*> buildings;
        float edge = bot->overlapRadius;
        for (int i = 0; i < (sparse ? 4 : 40); ++i) {
            const int level = 1 + static_cast<int>(rng() % 6);
            const Vec3 size{uniform(1, 5), 3, uniform(1, 5)};
            Vec3 at{uniform(-1, 1) * static_cast<float>(spread), 0,
                    uniform(-1, 1) * static_cast<float>(spread)};
            if (i % 8 == 0 && !sparse) {
                // Its near face on one of the circles the search will try.
                at = {edge + size.x * 0.5f, 0, uniform(-0.5f, 0.5f)};
                edge += shell->overlapRadiusIncremental;
            }
            Destructible* d = AddBuilding(at, level, level, "dest", 8, size);
            if (i % 8 != 0 || sparse)
                d->transform()->SetRotation(Quat::Euler(0, uniform(0, 360), 0));
            if (rng() % 10 == 0) d->gameObject()->SetActive(false);
            objects.push_back(d->gameObject());
            buildings.push_back(d);
        }
        for (int i = 0; i < 3; ++i) {
            Scene::BuildScope scope(engine.scene());
            GameObject* wall = engine.scene().CreateGameObject("Wall");
            wall->layer = 8;
            wall->transform()->SetPosition({uniform(-20, 20), 0, uniform(-20, 20)});
            wall->AddComponent<BoxCollider>()->SetSize({1, 3, uniform(2, 10)});
            objects.push_back(wall);
        }

        const int way = layout % 4;  // 0, 1: a search; 2: a failed hunt; 3: a growth step
        const int excluded =
            rng() % 2 ? buildings[rng() % buildings.size()]->gameObject()->GetInstanceID() : 0;
        const bool anyLevel = way == 1;
        const GameObject* expected =
            way == 2   ? CircleByCircle(*bot, *shell, 0, false, 1, false)
            : way == 3 ? CircleByCircle(*bot, *shell, 0, false, 0, true)
                       : CircleByCircle(*bot, *shell, excluded, anyLevel, 0, false);
        if (way == 2)
            bot->SetTargetPlayer(nullptr);  // no rivals: no prey
        else if (way == 3)
            bot->EnlargeRadius();
        else
            bot->SetTargetBuilding(excluded, anyLevel);

        const GameObject* chosen = nullptr;
        for (Destructible* d : buildings)
            if (Targets(d, bot)) {
                EXPECT_EQ(chosen, nullptr) << "chose two buildings";
                chosen = d->gameObject();
            }
        EXPECT_EQ(chosen, expected);
        if (chosen) {
            ++found;
            EXPECT_TRUE(SameGround(bot->targetBuilding, chosen->transform()->position()));
            if (Vec3::Distance(bot->transform()->position(), chosen->transform()->position()) >
                bot->overlapRadius + 5)
                ++deep;
        }
        EXPECT_EQ(bot->searchGrowthSteps(), 0);
        EXPECT_FLOAT_EQ(bot->overlapRadius, bot->searchRadiusDefault());
        for (GameObject* go : objects)
            go->SetActive(false);
    }
    // The layouts reach both ends: choices in the first circle, choices after growing, none.
    EXPECT_GT(deep, 20);
    EXPECT_GT(found - deep, 20);
    EXPECT_LT(found, 290);
}

TEST_F(Bots, NothingInReachKeepsTheCurrentGoal) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    PlayerNPC* rival = StartedNpc({0, 0.6f, 30});  // as strong: no prey
    bot->otherPlayers = {rival};
    bot->targetBuilding = {5, 0, 5};
    for (int i = 0; i < 50; ++i)
        bot->SetRandomTarget(0);  // every draw, either way
    EXPECT_TRUE(SameGround(bot->targetBuilding, {5, 0, 5}));
    EXPECT_FALSE(bot->isHunting());
    EXPECT_EQ(bot->searchGrowthSteps(), 0);
}

// Without prey the fallback goes back to the tank hunted last, over the building just chosen.
TEST_F(Bots, HuntWithoutPreyReturnsToThePreviousPrey) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    PlayerNPC* old = StartedNpc({0, 0.6f, 40});
    Destructible* building = Block(4, 1);
    bot->level = 2;
    bot->SetTargetPlayer(old);
    old->level = 2;  // caught up: no longer prey
    PlayerNPC* weakling = StartedNpc({0, 0.6f, -40});
    weakling->respawnActive = true;  // weaker, but not a candidate
    bot->otherPlayers = {old, weakling};
    bot->SetTargetPlayer(nullptr);
    EXPECT_TRUE(Targets(building, bot));
    EXPECT_TRUE(bot->isHunting());
    EXPECT_EQ(bot->targetPlayer.get(), old);
    EXPECT_EQ(old->playersThatTargetMe.size(), 2u);  // appended again
}

// Within 1 unit of its prey the bot chooses again at once (here: the same prey, still in reach).
TEST_F(Bots, HuntEndsWithinOneUnit) {
    struct Case {
        float distance;
        bool choosesAgain;
    };
    float z = 0;
    for (const Case& c : {Case{1.0f, false}, Case{0.99f, true}}) {
        SCOPED_TRACE(c.distance);
        z += 30;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        PlayerNPC* prey = StartedNpc({10, 0.6f, z});
        bot->level = 2;
        bot->otherPlayers = {prey};
        // Moved close only now: no physics step runs before the checks (a ram would pause
        // the agent).
        prey->transform()->SetPosition({c.distance, 0.6f, z});
        bot->SetTargetPlayer(prey);
        ASSERT_EQ(prey->playersThatTargetMe.size(), 1u);
        bot->FixedUpdate();
        EXPECT_EQ(prey->playersThatTargetMe.size(), c.choosesAgain ? 2u : 1u);
        // A paused agent does not re-aim (nor choose) until "OpenAgent".
        bot->SetAgentEnabled(false);
        bot->FixedUpdate();
        EXPECT_EQ(prey->playersThatTargetMe.size(), c.choosesAgain ? 2u : 1u);
    }
}

// Start, speed pickup, level-up, death, respawn and the pickup's end, in that order.
TEST_F(Bots, AgentSpeedFollowsStartPickupDeathAndRespawn) {
    constexpr float kBonus = 5;
    ASSERT_EQ(Global::powerUpValues.at(PowerUpType::Speed), kBonus);
    PlayerNPC* bot = AddNpc({0, 0.6f, 0});
    bot->SetAgentSpeed(0);
    engine.Step(kStep);
    const float speed = bot->moveSpeed;
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed);

    AddPickup({0, 0, 0}, PowerUpType::Speed);
    engine.Step(kStep);
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed + kBonus);
    EXPECT_TRUE(bot->speedParticules->activeSelf());

    bot->LevelUp(1);  // raises moveSpeed, not the agent
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed + kBonus);
    bot->onDeath();
    EXPECT_FLOAT_EQ(bot->agentSpeed(), 0);
    Run(4.1);
    ASSERT_FALSE(bot->isDeath);
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed + 0.05f);
    Run(1.0);  // the pickup's 5 s end: its bonus comes off the reset speed
    EXPECT_FLOAT_EQ(bot->agentSpeed(), speed + 0.05f - kBonus);
    EXPECT_FALSE(bot->speedParticules->activeSelf());
}

TEST_F(Bots, SurvivalDropsADeadBotOthersRespawn) {
    float z = 0;
    for (GameMode mode : {GameMode::Survival, GameMode::Classic, GameMode::Hardcore}) {
        SCOPED_TRACE(static_cast<int>(mode));
        lm->gameMode = mode;
        z += 30;
        PlayerNPC* bot = StartedNpc({0, 0.6f, z});
        bot->level = 4;
        bot->level_step = 3;
        bot->transform()->SetLocalScale({7, 7, 7});
        bot->onDeath();
        EXPECT_TRUE(bot->isDeath);
        EXPECT_EQ(bot->level, 1);
        EXPECT_EQ(bot->agoDeathLevel, 4);
        EXPECT_FLOAT_EQ(bot->level_step, 0);
        EXPECT_FALSE(bot->IsInvoking("FireTrigger"));
        EXPECT_FALSE(bot->transform()->GetChild(2)->gameObject()->activeSelf());
        EXPECT_FALSE(bot->transform()->GetChild(1)->gameObject()->activeSelf());

        Run(3.9);
        EXPECT_TRUE(bot->isDeath);
        Run(0.2);
        if (mode == GameMode::Survival) {
            EXPECT_FALSE(bot->gameObject()->activeSelf());
            EXPECT_FALSE(bot->respawnActive);
            EXPECT_TRUE(bot->isDeath);
            continue;
        }
        EXPECT_FALSE(bot->isDeath);
        EXPECT_FALSE(bot->respawning());
        EXPECT_EQ(bot->level, 1);
        EXPECT_EQ(bot->transform()->localScale(), shell->scaleDefault);
        EXPECT_TRUE(bot->transform()->GetChild(0)->gameObject()->activeSelf());
        EXPECT_TRUE(bot->transform()->GetChild(2)->gameObject()->activeSelf());
        EXPECT_TRUE(bot->transform()->GetChild(1)->gameObject()->activeSelf());
        EXPECT_TRUE(bot->IsInvoking("FireTrigger"));
        bool atSpawn = false;
        for (int i = 0; i < spawnPoints->childCount(); ++i)
            atSpawn |=
                SameGround(bot->transform()->position(), spawnPoints->GetChild(i)->position());
        EXPECT_TRUE(atSpawn);
        bot->gameObject()->SetActive(false);  // out of the next case's way
    }
}

// The first shot of each bot's own timer comes a whole number of seconds from 15 to 49 after
// its start, as the seeded generator draws them; the tank core re-arms it fireTime after the
// missile leaves (0.2 s after the shot).
TEST_F(Bots, FireTimerDrawsWholeSecondsFrom15To49) {
    constexpr int kBots = 12;
    Random::InitState(99);
    std::vector<int> expected;
    for (int i = 0; i < kBots; ++i)
        expected.push_back(Random::Range(15, 50));
    Random::InitState(99);
    std::vector<PlayerNPC*> bots;
    for (int i = 0; i < kBots; ++i)
        bots.push_back(AddNpc({static_cast<float>(i) * 25.0f - 150.0f, 0.6f, -100}));
    engine.Step(kStep);  // every start hook runs here
    const float started = Time::time();

    // Seconds after the start of each bot's first shot, and of its re-arming after it.
    std::vector<float> shot(kBots, -1), rearmed(kBots, -1);
    while (Time::time() - started < 52.5f) {
        engine.Step(kStep);
        const float now = Time::time() - started;
        for (size_t i = 0; i < bots.size(); ++i) {
            if (shot[i] < 0 && !bots[i]->fireActive) shot[i] = now;
            if (shot[i] >= 0 && rearmed[i] < 0 && bots[i]->fireActive) rearmed[i] = now;
        }
    }
    std::vector<int> got;
    for (size_t i = 0; i < bots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(shot[i], std::round(shot[i]), 0.03f);  // whole seconds
        got.push_back(static_cast<int>(std::lround(shot[i])));
        EXPECT_NEAR(rearmed[i] - shot[i], 0.2f + Global::fireTime, 0.03f);
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_GE(got.front(), 15);
    EXPECT_LE(got.back(), 49);
}

// A knock-back pause ends half a second after the last ram, not with an earlier one.
TEST_F(Bots, KnockBackPauseEndsAfterTheLastRam) {
    PlayerNPC* bot = StartedNpc({0, 0.6f, 0});
    Destructible* strong = AddBuilding({0, 0, 20}, 9, 100);
    bot->collisionTab(strong->gameObject(), {0, 0.6f, 19}, true);
    EXPECT_FALSE(bot->agentEnabled());
    Run(0.3);
    bot->collisionTab(strong->gameObject(), {0, 0.6f, 19}, true);
    Run(0.3);  // the first ram's call came due
    EXPECT_FALSE(bot->agentEnabled());
    Run(0.3);
    EXPECT_TRUE(bot->agentEnabled());

    // A short pause (speed pickup) that ends together with a long one: both end then.
    bot->collisionTab(strong->gameObject(), {0, 0.6f, 19}, true);
    engine.Step(0.25);  // one long frame: the second pause is due at the very same time
    bot->isSpeedUp = true;
    bot->collisionTab(strong->gameObject(), {0, 0.6f, 19}, true);
    Run(0.2);
    EXPECT_FALSE(bot->agentEnabled());
    Run(0.1);
    EXPECT_TRUE(bot->agentEnabled());
}

// The template carries its agent with the scene's values.
TEST(BotTemplate, CarriesItsAgent) {
    Engine engine(std::make_unique<ManualClock>());
    GameObject* go = engine.scene().Instantiate(BotTankPrefab(), {1, 0, 2}, Quat::identity());
    auto* bot = go->GetComponent<PlayerNPC>();
    ASSERT_TRUE(bot);
    NavMeshAgent* agent = bot->agent.get();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->gameObject(), go);
    EXPECT_FLOAT_EQ(agent->speed(), kBotTankDef.moveSpeed);
    EXPECT_FLOAT_EQ(agent->acceleration(), kBotDef.acceleration);
    EXPECT_FLOAT_EQ(agent->stoppingDistance(), kBotDef.stoppingDistance);
    EXPECT_FLOAT_EQ(bot->overlapRadius, kBotDef.overlapRadius);
    EXPECT_FALSE(bot->enabled());  // idle until play starts
    EXPECT_TRUE(bot->agentEnabled());
}

// On the real arena with its nav mesh: a bot rams the buildings it chooses one after another,
// and runs down a weaker tank.
class BotsInTheCity : public GameFixture {
protected:
    void SetUp() override {
        Random::InitState(11);
        GameFixture::SetUp();
        lm().gameMode = GameMode::Classic;
    }
    PlayerNPC* SpawnBot(Vec3 position) {
        GameObject* go = Instantiate(lm()._tank, position, Quat::identity(), lm().players.get());
        auto* bot = go->GetComponent<PlayerNPC>();
        bot->username = "npc";
        bot->otherPlayers = {lm().playerLocal};
        bot->SetEnabled(true);
        return bot;
    }
    Vec3 Spawn(int i) { return lm().spawnPosition->GetChild(i)->position(); }
    static bool Targets(const Destructible* d, const PlayerNPC* bot) {
        const auto& list = d->playersThatTargetsMe;
        return std::find(list.begin(), list.end(), bot) != list.end();
    }
    static bool SameGround(Vec3 a, Vec3 b) {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }
};

TEST_F(BotsInTheCity, RamsTheBuildingsItChooses) {
    PlayerBase* local = lm().playerLocal.get();
    local->level = 50;  // never prey: the bot goes for buildings only
    local->transform()->SetPosition(Spawn(9));
    PlayerNPC* bot = SpawnBot(Spawn(3));
    std::vector<Destructible*> buildings;
    int fallen = 0;
    Destructible* goal = nullptr;
    for (int frame = 0; frame < 50 * 40 && fallen < 4; ++frame) {
        Run(0.02);
        if (goal && goal->hasFallen()) {
            ++fallen;
            goal = nullptr;
        }
        // The goal: the standing building the bot listed itself on at targetBuilding.
        if (!goal) {
            buildings.clear();
            engine().scene().FindObjectsOfType(buildings);
            for (Destructible* d : buildings)
                if (Targets(d, bot) && SameGround(d->transform()->position(), bot->targetBuilding))
                    goal = d;
        }
    }
    EXPECT_GE(fallen, 4);
    EXPECT_GE(bot->stats.buildings, fallen);
}

TEST_F(BotsInTheCity, RunsDownAWeakerTank) {
    PlayerNPC* bot = SpawnBot(Spawn(3));
    PlayerBase* prey = lm().playerLocal.get();
    // Down the road from the bot's spawn point.
    prey->transform()->SetPosition(Spawn(3) + lm().spawnPosition->GetChild(3)->forward() * 15 +
                                   Vec3{0, 0.6f, 0});
    Run(0.02);
    bot->level = 3;
    bot->SetTargetPlayer(prey);
    for (int frame = 0; frame < 50 * 15 && !prey->isDeath; ++frame)
        Run(0.02);
    EXPECT_TRUE(prey->isDeath);
    EXPECT_EQ(bot->stats.kills, 1);
}

}  // namespace
}  // namespace vorx::test
