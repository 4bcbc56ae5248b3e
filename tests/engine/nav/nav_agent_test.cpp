// NavMeshAgent over the committed mesh: driving to a destination with and without a body,
// settings that take effect at once, letting go while disabled and rejoining where the object
// stands, ramming the building it is sent to, warping, and scene reloads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "nav_fixture.h"

namespace vorx::navtest {
namespace {

/// Counts the collisions that begin between its object and others, by the other's name.
class RamProbe : public Component {
public:
    std::vector<std::string> hits;
    void OnCollisionEnter(const Collision& c) override {
        hits.push_back(c.gameObject ? c.gameObject->name : "-");
    }
};

class NavAgentTest : public NavEngineTest {
protected:
    /// Steps until `done` holds or `seconds` pass; true when it held.
    template <class Done>
    bool StepUntil(float seconds, Done done) {
        for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
            Steps(1);
            if (done()) return true;
        }
        return false;
    }
    /// A static box where building `index` stands, as the scene builds it.
    GameObject* BuildingObject(int index) {
        const BuildingDef& b = arena().buildings[static_cast<size_t>(index)];
        GameObject* go = scene().CreateGameObject(b.name);
        go->transform()->SetPosition(b.position);
        go->transform()->SetEulerAngles({0, b.yaw, 0});
        go->AddComponent<BoxCollider>()->SetSize(b.size);
        return go;
    }
};

TEST_F(NavAgentTest, DrivesAroundTheBuildingsToItsDestination) {
    enum class Body { None, Dynamic, Kinematic };
    // The crowd planning every step, and every second step as the game runs it.
    for (auto [body, interval] : {std::pair{Body::None, 1},
                                  {Body::Dynamic, 1},
                                  {Body::Kinematic, 1},
                                  {Body::None, 2},
                                  {Body::Dynamic, 2},
                                  {Body::Kinematic, 2}}) {
        SCOPED_TRACE(static_cast<int>(body) * 10 + interval);
        nav->SetCrowdInterval(interval);
        NavMeshAgent* agent = Agent("tank", spawn(0));
        if (body != Body::None) {
            agent->gameObject()->AddComponent<BoxCollider>()->SetSize({0.8f, 1, 1});
            auto* rb = agent->gameObject()->AddComponent<Rigidbody>();
            rb->SetIsKinematic(body == Body::Kinematic);
            rb->SetFreezeRotation(true);
        }
        const Vec3 goal = spawn(12);
        ASSERT_TRUE(agent->SetDestination(goal));
        EXPECT_TRUE(agent->hasPath());
        Transform* t = agent->transform();
        int insideBuilding = 0;
        const bool arrived = StepUntil(60, [&] {
            if (BuildingAt(t->position().x, t->position().z) >= 0) ++insideBuilding;
            return Distance2D(t->position(), goal) < 0.1f && agent->velocity().magnitude() < 0.1f;
        });
        EXPECT_TRUE(arrived) << "stopped at " << t->position().x << ", " << t->position().z;
        EXPECT_EQ(insideBuilding, 0);
        EXPECT_TRUE(agent->hasPath());
        EXPECT_FALSE(agent->pathPending());
        EXPECT_LT(agent->remainingDistance(), 0.1f);
        // It turned to face the way it drove.
        EXPECT_GT(Vec3::Distance(t->forward(), Vec3::forward()), 0.01f);
        Destroy(agent->gameObject());
        Steps(1);
    }
}

TEST_F(NavAgentTest, BodyWithDragDrivesAtTheAgentSpeedEveryStep) {
    for (int interval : {1, 2}) {
        SCOPED_TRACE(interval);
        nav->SetCrowdInterval(interval);
        NavMeshAgent* agent = Agent("tank", spawn(0), 6);
        agent->gameObject()->AddComponent<BoxCollider>()->SetSize({0.8f, 1, 1});
        auto* rb = agent->gameObject()->AddComponent<Rigidbody>();
        rb->SetFreezeRotation(true);
        rb->SetDrag(5);  // slows a body by a tenth per step unless made up for
        ASSERT_TRUE(agent->SetDestination(spawn(12)));
        Steps(50);  // up to speed
        Transform* t = agent->transform();
        float slowest = 1e9f, total = 0;
        constexpr int kSteps = 25;
        for (int i = 0; i < kSteps; ++i) {
            const Vec3 before = t->position();
            Steps(1);
            const float step = Distance2D(before, t->position());
            slowest = std::min(slowest, step);
            total += step;
        }
        const float full = 6.0f * static_cast<float>(kStep);
        EXPECT_NEAR(total / kSteps, full, 0.03f * full);
        EXPECT_GT(slowest, 0.5f * full) << "the object must move on every step";
        Destroy(agent->gameObject());
        Steps(1);
    }
}

TEST_F(NavAgentTest, SpeedAndAccelerationChangesTakeEffectAtOnce) {
    // Spawn point 0 lies on a straight east-west road.
    NavMeshAgent* agent = Agent("tank", spawn(0), 2);
    const Vec3 far = spawn(0) + Vec3{-70, 0, 0};
    ASSERT_TRUE(agent->SetDestination(far));
    Steps(50);
    EXPECT_NEAR(agent->velocity().magnitude(), 2.0f, 0.05f);
    agent->SetSpeed(6);
    Steps(25);
    EXPECT_NEAR(agent->velocity().magnitude(), 6.0f, 0.05f);
    agent->SetSpeed(0);
    Steps(25);
    EXPECT_LT(agent->velocity().magnitude(), 0.01f);
    const Vec3 stopped = agent->transform()->position();
    Steps(25);
    EXPECT_LT(Distance2D(agent->transform()->position(), stopped), 0.01f);

    // From rest, the speed grows by the acceleration.
    agent->SetAcceleration(2);
    agent->SetSpeed(6);
    Steps(50);
    EXPECT_NEAR(agent->velocity().magnitude(), 2.0f, 0.1f);
}

TEST_F(NavAgentTest, DisabledAgentLetsGoAndRejoinsWhereItsObjectStands) {
    NavMeshAgent* agent = Agent("tank", spawn(0));
    Transform* t = agent->transform();
    ASSERT_TRUE(agent->SetDestination(spawn(12)));
    Steps(50);
    agent->SetEnabled(false);
    EXPECT_FALSE(agent->isActiveAndEnabled());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination(spawn(12)));
    EXPECT_EQ(agent->velocity(), Vec3::zero());
    EXPECT_EQ(nav->agentCount(), 0);

    // Something else moves the object meanwhile; the agent does not fight it.
    const Vec3 moved = spawn(3);
    t->SetPosition(moved);
    Steps(10);
    EXPECT_EQ(t->position(), moved);

    agent->SetEnabled(true);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath()) << "a re-enabled agent waits for a destination";
    ASSERT_TRUE(agent->SetDestination(spawn(12)));
    Steps(1);
    EXPECT_LT(Distance2D(t->position(), moved), 0.2f) << "it starts from where the object is";
    EXPECT_TRUE(StepUntil(60, [&] { return Distance2D(t->position(), spawn(12)) < 0.1f; }));
}

TEST_F(NavAgentTest, RamsTheBuildingItIsSentToAgainAfterEveryKnockBack) {
    const int index = 0;  // stands at a block's corner, facing two roads
    const BuildingDef& b = arena().buildings[index];
    GameObject* building = BuildingObject(index);
    NavMeshAgent* agent = Agent("tank", {-94.5f, 0, -70});
    GameObject* tank = agent->gameObject();
    tank->AddComponent<BoxCollider>()->SetSize({0.9f, 1, 1.2f});
    auto* rb = tank->AddComponent<Rigidbody>();
    rb->SetFreezeRotation(true);
    auto* probe = tank->AddComponent<RamProbe>();

    for (int ram = 0; ram < 3; ++ram) {
        SCOPED_TRACE(ram);
        ASSERT_TRUE(agent->SetDestination(b.position));
        // The destination snaps to the building's edge, just outside its wall.
        const Vec3 edge = agent->destination();
        const float r = mesh().settings().agentRadius;
        EXPECT_FALSE(FootprintContains(b, edge.x, edge.z, r - 0.35f));
        EXPECT_TRUE(FootprintContains(b, edge.x, edge.z, r + 0.5f));
        probe->hits.clear();
        ASSERT_TRUE(StepUntil(20, [&] { return !probe->hits.empty(); }));
        EXPECT_EQ(probe->hits[0], building->name);
        EXPECT_EQ(agent->remainingDistance(), 0.0f) << "rammed on the straight last stretch";
        // Knock-back as the game does it: agent off, pushed back by physics, agent on again.
        agent->SetEnabled(false);
        rb->SetVelocity(Vec3::zero());
        rb->AddForce(tank->transform()->forward() * -8.0f, ForceMode::Impulse);
        const float before = Distance2D(tank->transform()->position(), b.position);
        Steps(25);
        EXPECT_GT(Distance2D(tank->transform()->position(), b.position), before + 1.0f);
        agent->SetEnabled(true);
    }
}

TEST_F(NavAgentTest, WithoutABodyTheLastStretchRunsToThePointAskedFor) {
    const BuildingDef& b = arena().buildings[0];
    NavMeshAgent* agent = Agent("tank", {-94.5f, 0, -70});
    agent->SetStoppingDistance(0.3f);
    ASSERT_TRUE(agent->SetDestination(b.position));
    EXPECT_TRUE(StepUntil(20, [&] {
        return agent->velocity().magnitude() < 0.01f && agent->remainingDistance() == 0;
    }));
    EXPECT_NEAR(Distance2D(agent->transform()->position(), b.position), 0.3f, 0.01f);
}

TEST_F(NavAgentTest, CatchesAMovingTargetAcrossTheCity) {
    // A hunted tank moves a little every step and the hunter re-aims every step, while its
    // first search across the city is still under way and after.
    NavMeshAgent* hunter = Agent("hunter", spawn(0), 5);
    const SpawnPointDef& start = arena().spawnPoints[12];
    const Vec3 along = Quat::Euler(0, start.yaw, 0) * Vec3::forward();  // down its road
    Vec3 prey = start.position;
    const bool caught = StepUntil(90, [&] {
        prey += along * (1.0f * static_cast<float>(kStep));
        EXPECT_TRUE(hunter->SetDestination(prey));
        return Distance2D(hunter->transform()->position(), prey) < 1.0f;
    });
    EXPECT_TRUE(caught) << "hunter at " << hunter->transform()->position().x << ", "
                        << hunter->transform()->position().z;
}

TEST_F(NavAgentTest, WarpPlacesTheObjectOnTheMeshAndDropsThePath) {
    NavMeshAgent* agent = Agent("tank", spawn(0));
    Transform* t = agent->transform();
    ASSERT_TRUE(agent->SetDestination(spawn(5)));
    Steps(10);
    const BuildingDef& b = arena().buildings[0];
    ASSERT_TRUE(agent->Warp(b.position));
    EXPECT_FALSE(agent->hasPath());
    EXPECT_FALSE(FootprintContains(b, t->position().x, t->position().z));
    EXPECT_LT(Distance2D(t->position(), b.position), 3.0f);
    const Vec3 here = t->position();
    EXPECT_FALSE(agent->Warp({500, 0, 500}));
    Steps(10);
    EXPECT_LT(Distance2D(t->position(), here), 0.01f);
}

TEST_F(NavAgentTest, SystemTakesInAgentsMadeBeforeIt) {
    engine.RemoveSystem(nav.get());
    nav.reset();
    NavMeshAgent* agent = Agent("tank", spawn(0));
    EXPECT_FALSE(agent->SetDestination(spawn(1)));
    EXPECT_FALSE(agent->isOnNavMesh());
    Steps(5);

    nav = std::make_unique<NavSystem>(mesh());
    engine.AddSystem(nav.get());
    EXPECT_EQ(nav->agentCount(), 1);
    EXPECT_TRUE(agent->SetDestination(spawn(1)));
}

TEST_F(NavAgentTest, ReloadingTheScenePutsTheCityBack) {
    engine.LoadScene(0);  // the first load: nothing to unload yet
    Agent("tank", spawn(0));
    ASSERT_TRUE(mesh().RemoveObstacle(0));
    Steps(5);
    engine.LoadScene(0);
    EXPECT_TRUE(mesh().HasObstacle(0));
    EXPECT_FALSE(mesh().SamplePosition(arena().buildings[0].position, 0.1f, nullptr));
    EXPECT_EQ(nav->agentCount(), 0);
    Agent("tank", spawn(1));
    EXPECT_EQ(nav->agentCount(), 1);
}

}  // namespace
}  // namespace vorx::navtest
