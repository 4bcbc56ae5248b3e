// Headless matches, the fixed step of the full arena and the scene load. Every entry runs five
// repetitions and reports their median (pin the process to one core: taskset -c N).
//
//   Match/Classic, Match/Survival   whole matches through RunMatch (scene load included), the
//                                   local tank on the autopilot, a fresh profile each; `sim_x` is
//                                   simulated seconds per wall second. One match per repetition,
//                                   repetition k playing seed `seed` + k.
//   FixedStep/Classic               one engine frame of 0.02 s (exactly one fixed step, plus the
//                                   frame stages around it) of a running Classic match: 8 tanks,
//                                   the whole city; frames run on through the match, a finished
//                                   match is replaced by a new one outside the timing.
//   SceneLoad/Warm                  GameRuntime construction: engine, systems, city, tanks, pools
//                                   (the data files already read, every obstacle in place).
//   SceneLoad/AfterMatch            the same right after a match: the fallen buildings' obstacles
//                                   go back into the nav mesh first.
//   SceneLoad/ReadData              what the first load of a process adds: parsing the arena
//                                   file and reading the baked nav mesh.
//
// Run: vorx_bench --benchmark_filter='Match|FixedStep|SceneLoad'

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/autopilot.h"
#include "app/sim.h"
#include "bench/bench_data.h"
#include "bench/live_match.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "engine/nav/nav_mesh.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/storage/util_script.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

/// Game logs would flood the benchmark output and cost time of their own.
void Quiet() {
    Debug::SetSink(Debug::Sink());
}

/// Reads the data files and builds one scene, so every timed run finds what a process keeps
/// (SceneLoad/ReadData times the reading itself).
void WarmUp() {
    static const bool done = [] {
        bench::DataDir().Reset();
        GameRuntime first;
        return true;
    }();
    (void)done;
}

/// Repetitions played so far of each (mode, frame length): each repetition plays the next seed,
/// so the median is that of five different matches rather than of one match five times (how
/// much a match costs depends on what gets destroyed in it).
int NextRepetition(GameMode mode, int64_t frameMs) {
    static std::map<std::pair<int, int64_t>, int> played;
    return played[{static_cast<int>(mode), frameMs}]++;
}

void Match(benchmark::State& state, GameMode mode) {
    Quiet();
    WarmUp();
    SimOptions options;
    options.mode = mode;
    options.seed = static_cast<uint32_t>(state.range(0) + NextRepetition(mode, state.range(1)));
    options.frameSeconds = static_cast<double>(state.range(1)) * 1e-3;
    double sim = 0, wall = 0;
    for (auto _ : state) {
        bench::DataDir().Reset();
        const MatchResult r = RunMatch(options);
        state.SetIterationTime(r.wallSeconds);
        sim += r.simSeconds;
        wall += r.wallSeconds;
        state.counters["coins"] = r.coins;
        if (!r.ended) state.SkipWithError("the match did not end");
    }
    state.counters["sim_x"] = wall > 0 ? sim / wall : 0;
    state.counters["sim_s"] = benchmark::Counter(sim, benchmark::Counter::kAvgIterations);
}

void BM_MatchClassic(benchmark::State& state) {
    Match(state, GameMode::Classic);
}
void BM_MatchSurvival(benchmark::State& state) {
    Match(state, GameMode::Survival);
}
// Frames of 20 ms (what `vorx sim` runs) and, for comparison, of 40 ms (two fixed steps each).
BENCHMARK(BM_MatchClassic)
    ->Name("Match/Classic")
    ->ArgNames({"seed", "frame_ms"})
    ->Args({1, 20})
    ->Args({1, 40})
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchSurvival)
    ->Name("Match/Survival")
    ->ArgNames({"seed", "frame_ms"})
    ->Args({1, 20})
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using bench::LiveMatch;

void BM_FixedStepClassic(benchmark::State& state) {
    Quiet();
    WarmUp();
    uint32_t seed = 1;
    auto match = std::make_unique<LiveMatch>(GameMode::Classic, seed);
    for (auto _ : state) {
        if (!match->Frame()) {
            state.PauseTiming();
            match.reset();  // one engine at a time
            match = std::make_unique<LiveMatch>(GameMode::Classic, ++seed);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_FixedStepClassic)
    ->Name("FixedStep/Classic")
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_SceneLoadWarm(benchmark::State& state) {
    Quiet();
    WarmUp();
    for (auto _ : state) {
        auto runtime = std::make_unique<GameRuntime>();
        state.PauseTiming();
        runtime.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneLoadWarm)
    ->Name("SceneLoad/Warm")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The load between two matches: the buildings the last match brought down go back into the
// nav mesh first.
void BM_SceneLoadAfterMatch(benchmark::State& state) {
    Quiet();
    WarmUp();
    SimOptions options;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        bench::DataDir().Reset();
        options.seed = seed++;
        RunMatch(options);
        state.ResumeTiming();
        auto runtime = std::make_unique<GameRuntime>();
        state.PauseTiming();
        runtime.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneLoadAfterMatch)
    ->Name("SceneLoad/AfterMatch")
    ->Iterations(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_SceneLoadReadData(benchmark::State& state) {
    Quiet();
    const std::string arenaPath = DefaultArenaPath();
    const std::string navPath = DefaultNavMeshPath();
    for (auto _ : state) {
        std::string error;
        auto arena = LoadArena(arenaPath, &error);
        auto mesh = NavMesh::Load(navPath, &error);
        if (!arena || !mesh) state.SkipWithError("data files missing");
        benchmark::DoNotOptimize(arena);
        benchmark::DoNotOptimize(mesh);
    }
}
BENCHMARK(BM_SceneLoadReadData)
    ->Name("SceneLoad/ReadData")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorx
