// Cost of navigation per fixed step and per falling building: the crowd update with a full
// match of 12 agents (at each avoidance quality, the default Low first), the removal of one
// building's obstacle with the rebuild of its tiles, and loading the baked mesh.
// Runs on the committed data/arena.nav; report the median of the repetitions.

#include <benchmark/benchmark.h>

#include "bench/bench_data.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_system.h"
#include "scene/arena_data.h"

namespace vorx {
namespace {

using Data = bench::ArenaFiles;

// 12 tanks, each heading for another spawn point and choosing the next one on arrival, as the
// bots keep choosing goals all match long. Only the navigation step is timed.
void BM_CrowdStep12Agents(benchmark::State& state) {
    Data* d = bench::SharedArenaFiles();
    if (!d) return state.SkipWithError("cannot load the committed arena and nav mesh");
    Engine engine(std::make_unique<ManualClock>());
    NavSystem nav(*d->mesh);
    const auto avoidance = static_cast<ObstacleAvoidanceType>(state.range(0));
    const int spawns = static_cast<int>(d->arena.spawnPoints.size());
    std::vector<NavMeshAgent*> agents;
    std::vector<int> goal;
    for (int i = 0; i < 12; ++i) {
        GameObject* go = engine.scene().CreateGameObject("bot");
        go->transform()->SetPosition(d->arena.spawnPoints[static_cast<size_t>(i)].position);
        auto* agent = go->AddComponent<NavMeshAgent>();
        agent->SetSpeed(5);
        agent->SetAcceleration(20);
        agent->SetObstacleAvoidanceType(avoidance);
        goal.push_back((i * 7 + 3) % spawns);
        agent->SetDestination(d->arena.spawnPoints[static_cast<size_t>(goal.back())].position);
        agents.push_back(agent);
    }
    // Into the steady state: paths found, everyone on the move.
    for (int i = 0; i < 50; ++i)
        nav.FixedStep(0.02f);
    for (auto _ : state) {
        nav.FixedStep(0.02f);
        state.PauseTiming();
        for (size_t i = 0; i < agents.size(); ++i)
            if (agents[i]->remainingDistance() < 0.5f && !agents[i]->pathPending()) {
                goal[i] = (goal[i] + 5) % spawns;
                agents[i]->SetDestination(
                    d->arena.spawnPoints[static_cast<size_t>(goal[i])].position);
            }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CrowdStep12Agents)
    ->ArgName("avoidance")
    ->DenseRange(0, 4)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// One building falls: its obstacle goes and its tiles are rebuilt (what NavSystem spreads over
// the next fixed steps, a few tiles each).
void BM_RemoveOneObstacle(benchmark::State& state) {
    Data* d = bench::SharedArenaFiles();
    if (!d) return state.SkipWithError("cannot load the committed arena and nav mesh");
    NavMesh& mesh = *d->mesh;
    size_t next = 0;
    int64_t tiles = 0;
    for (auto _ : state) {
        while (next < d->arena.buildings.size() && !mesh.HasObstacle(static_cast<int>(next)))
            ++next;
        if (next == d->arena.buildings.size()) {
            state.PauseTiming();
            mesh.RestoreObstacles();
            next = 0;
            state.ResumeTiming();
            continue;
        }
        const int64_t before = mesh.tileBuildCount();
        mesh.RemoveObstacle(static_cast<int>(next));
        mesh.Flush();
        tiles += mesh.tileBuildCount() - before;
    }
    state.counters["tiles/removal"] =
        benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
    mesh.RestoreObstacles();
}
BENCHMARK(BM_RemoveOneObstacle)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Putting a whole match's worth of fallen buildings back between matches.
void BM_Restore100Obstacles(benchmark::State& state) {
    Data* d = bench::SharedArenaFiles();
    if (!d) return state.SkipWithError("cannot load the committed arena and nav mesh");
    NavMesh& mesh = *d->mesh;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0;
             i < static_cast<int>(d->arena.buildings.size()) && mesh.removedObstacleCount() < 100;
             i += 3)
            mesh.RemoveObstacle(i);
        mesh.Flush();
        state.ResumeTiming();
        mesh.RestoreObstacles();
    }
}
BENCHMARK(BM_Restore100Obstacles)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_LoadNavMesh(benchmark::State& state) {
    for (auto _ : state) {
        auto mesh = NavMesh::Load(bench::kNavMeshFile, nullptr);
        if (!mesh) return state.SkipWithError("cannot load the committed nav mesh");
        benchmark::DoNotOptimize(mesh.get());
    }
}
BENCHMARK(BM_LoadNavMesh)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorx
