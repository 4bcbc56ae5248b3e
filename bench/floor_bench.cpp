// What the libraries alone cost for one fixed step of a Classic match: the floor under
// FixedStep/Classic and Match/Classic (match_bench.cpp), with no engine or game code in the loop.
//
//   Floor/Libraries   Box2D with the committed city's 1206 building footprints (one static body,
//                     world coordinates, as the game builds them) and 8 tank bodies, plus a
//                     Detour crowd of 8 agents on the baked nav mesh, each agent with its tank's
//                     body. A step: the crowd update (every `crowd_every` steps, with that many
//                     steps' time, as the game spaces its crowd updates; spared the unused wall
//                     boundaries as the game spares it), every body given its
//                     agent's velocity, and one Box2D step of 8 velocity and 3 position
//                     iterations. Agents that arrive are sent to another random point of the mesh
//                     (outside the libraries' share only by a few comparisons).
//
// The tanks use the bots' settings (speed 6, radius 0.5, acceleration 20, no avoidance) and the
// tank body's footprint; none of this touches a scene. Run: vorx_bench --benchmark_filter=Floor
// (pin it: taskset -c N), beside --benchmark_filter='Match/Classic|FixedStep' for the ratio.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_data.h"
#include "engine/core/math.h"
#include "engine/nav/crowd_state.h"
#include "engine/nav/mesh_state.h"
#include "scene/scene_config.h"

namespace vorx {
namespace {

constexpr float kStep = 0.02f;
constexpr int kAgents = 8;
constexpr float kAgentRadius = 0.5f;
constexpr float kSpeed = 6.0f;
constexpr float kAcceleration = 20.0f;
constexpr float kArrived = 1.0f;

// A fixed sequence for Detour's random points, the same in every run.
uint32_t g_random = 1206;
float NextRandom() {
    g_random = g_random * 1664525u + 1013904223u;
    return static_cast<float>(g_random >> 8) / static_cast<float>(1u << 24);
}

struct Floor {
    std::unique_ptr<b2World> world;
    std::vector<b2Body*> tanks;
    dtCrowd* crowd = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    std::vector<dtPolyRef> targets;
    std::vector<b2Vec2> goals;

    explicit Floor(bench::ArenaFiles& files) {
        world = std::make_unique<b2World>(b2Vec2(0, 0));
        world->SetContinuousPhysics(false);
        b2BodyDef staticDef;
        b2Body* city = world->CreateBody(&staticDef);
        for (const BuildingDef& b : files.arena.buildings) {
            b2PolygonShape box;
            box.SetAsBox(b.size.x * 0.5f, b.size.z * 0.5f, b2Vec2(b.position.x, b.position.z),
                         -b.yaw * kDeg2Rad);
            b2FixtureDef def;
            def.shape = &box;
            def.friction = 0.6f;
            city->CreateFixture(&def);
        }

        dtNavMesh* mesh = files.mesh->state().navMesh;
        query = dtAllocNavMeshQuery();
        query->init(mesh, 2048);
        crowd = dtAllocCrowd();
        crowd->init(kAgents, 1.0f, mesh);

        const TankDef& tank = kBotTankDef;
        for (int i = 0; i < kAgents; ++i) {
            const Vec3 spawn =
                files.arena.spawnPoints[static_cast<size_t>(i) % files.arena.spawnPoints.size()]
                    .position;
            const float at[3] = {spawn.x, 0, spawn.z};
            const float extent[3] = {4, 4, 4};
            dtPolyRef ref = 0;
            float nearest[3];
            query->findNearestPoly(at, extent, &filter, &ref, nearest);
            dtCrowdAgentParams p{};
            p.radius = kAgentRadius;
            p.height = 2;
            p.maxAcceleration = kAcceleration;
            p.maxSpeed = kSpeed;
            p.collisionQueryRange = kAgentRadius * 4;
            p.pathOptimizationRange = kAgentRadius * 30;
            p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
            crowd->addAgent(nearest, &p);

            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(nearest[0], nearest[2]);
            def.fixedRotation = true;
            def.linearDamping = tank.drag;
            b2Body* body = world->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(tank.bodySize.x * tank.scale.x * 0.5f,
                         tank.bodySize.z * tank.scale.z * 0.5f);
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density =
                tank.mass / (tank.bodySize.x * tank.scale.x * tank.bodySize.z * tank.scale.z);
            body->CreateFixture(&fixture);
            tanks.push_back(body);
        }
        targets.assign(kAgents, 0);
        goals.assign(kAgents, b2Vec2(0, 0));
        for (int i = 0; i < kAgents; ++i)
            SendSomewhere(i);
    }
    ~Floor() {
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    void SendSomewhere(int i) {
        float point[3];
        if (dtStatusFailed(query->findRandomPoint(&filter, NextRandom, &targets[i], point))) return;
        goals[i].Set(point[0], point[2]);
        crowd->requestMoveTarget(i, targets[i], point);
    }

    // Out of line, so an instruction counter can count steps (scripts/instructions.sh).
    [[gnu::noinline]] void Step(bool updateCrowd, float crowdDt) {
        if (updateCrowd) {
            for (int i = 0; i < kAgents; ++i)
                nav_internal::SkipUnusedBoundary(*crowd->getEditableAgent(i), query,
                                                 crowd->getFilter(0));
            crowd->update(crowdDt, nullptr);
        }
        for (int i = 0; i < kAgents; ++i) {
            const dtCrowdAgent* ag = crowd->getAgent(i);
            tanks[i]->SetLinearVelocity(b2Vec2(ag->vel[0], ag->vel[2]));
            const float dx = ag->npos[0] - goals[i].x, dz = ag->npos[2] - goals[i].y;
            if (dx * dx + dz * dz < kArrived * kArrived) SendSomewhere(i);
        }
        world->Step(kStep, 8, 3);
    }
};

void BM_FloorLibraries(benchmark::State& state) {
    bench::ArenaFiles* files = bench::SharedArenaFiles();
    if (!files) return state.SkipWithError("cannot load the committed arena and nav mesh");
    files->mesh->RestoreObstacles();
    const int every = static_cast<int>(state.range(0));
    Floor floor(*files);
    int step = 0;
    // Paths found and everyone moving, as in a match under way.
    for (; step < 250; ++step)
        floor.Step(step % every == 0, kStep * static_cast<float>(every));
    for (auto _ : state) {
        floor.Step(step % every == 0, kStep * static_cast<float>(every));
        ++step;
    }
    state.counters["contacts"] = floor.world->GetContactCount();
}
BENCHMARK(BM_FloorLibraries)
    ->Name("Floor/Libraries")
    ->ArgName("crowd_every")
    ->Arg(1)
    ->Arg(2)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorx
