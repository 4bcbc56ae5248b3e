// Heap allocations in steady frames of a match in play. The benchmark binary's global operator
// new counts what the main thread allocates while a window is open; nothing else is counted
// (decoders and HTTP workers run on threads of their own).
//
//   Alloc/Classic, Alloc/Survival   10,000 frames of 0.02 s, the local tank on the autopilot,
//                                   counted from the frame after the first shot of the match on
//                                   (shots, explosions, kills and falling buildings included).
//                                   A match that ends first is replaced by the next seed outside
//                                   the count, and counting resumes after its first shot; the
//                                   frame that ends a match (its results are stored) is left out.
//                                   Counters: allocs (total), per_frame, frames_with_any,
//                                   max_frame (most in one frame).
//
// Run: vorx_bench --benchmark_filter='Alloc/'
//
// To see what allocates, set VORX_ALLOC_TRACE=N: the first N allocations of the counted window
// print their size, frame and a backtrace on stderr (N = 0 or unset: none); the frames that end
// a match are traced too. Fold the traces by their first frames in vorx:: to rank the sources.
// Symbolised names: the benchmark binary exports its symbols; `c++filt` demangles them.

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "app/autopilot.h"
#include "app/sim.h"
#include "bench/bench_data.h"
#include "bench/live_match.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/storage/util_script.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

// --- The counting hook ---------------------------------------------------------------------------

namespace {

thread_local bool t_counting = false;
thread_local bool t_inTrace = false;
int64_t g_allocations = 0;  // main thread only: only it ever counts
int64_t g_traceLeft = 0;
int64_t g_frame = 0;

void Trace(std::size_t size) {
    // backtrace may allocate itself (the first call loads the unwinder): not counted, not traced.
    t_inTrace = true;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "--- allocation of %zu bytes in frame %lld\n",
                                size, static_cast<long long>(g_frame));
    if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
    void* frames[48];
    const int depth = backtrace(frames, 48);
    backtrace_symbols_fd(frames + 2, depth > 2 ? depth - 2 : 0, STDERR_FILENO);
    t_inTrace = false;
}

void CountAllocation(std::size_t size) {
    if (!t_counting || t_inTrace) return;
    ++g_allocations;
    if (g_traceLeft > 0) {
        --g_traceLeft;
        Trace(size);
    }
}

}  // namespace

#include "tests/fixtures/counting_new.inc"

namespace vorx {
namespace {

constexpr int kCountedFrames = 10000;

/// Counts the allocations of the main thread while alive.
class CountScope {
public:
    CountScope() : m_start(g_allocations) { t_counting = true; }
    ~CountScope() { t_counting = false; }
    int64_t allocations() const { return g_allocations - m_start; }

private:
    int64_t m_start;
};

using bench::LiveMatch;

/// Plays `mode` from `seed` on until a shot has been fired (a match that ends first gives way
/// to the next seed).
std::unique_ptr<LiveMatch> StartPlaying(GameMode mode, uint32_t& seed) {
    for (;;) {
        auto match = std::make_unique<LiveMatch>(mode, seed);
        while (!match->ended()) {
            match->Steer();
            match->Step();
            // From the frame after the first shot on.
            if (match->shotFired()) return match;
        }
        ++seed;
    }
}

int Repetition(GameMode mode) {
    static int played[3] = {};
    return played[static_cast<int>(mode)]++;
}

void AllocFrames(benchmark::State& state, GameMode mode) {
    Debug::SetSink(Debug::Sink());
    {
        // The first scene of the process reads the data files; not part of any count.
        bench::DataDir().Reset();
        GameRuntime warm;
    }
    void* warmUnwinder[1];
    (void)backtrace(warmUnwinder, 1);
    const char* trace = std::getenv("VORX_ALLOC_TRACE");
    g_traceLeft = trace ? std::strtoll(trace, nullptr, 10) : 0;

    uint32_t seed = static_cast<uint32_t>(state.range(0) + Repetition(mode));
    int64_t total = 0, withAny = 0, most = 0;
    double wall = 0;
    for (auto _ : state) {
        auto match = StartPlaying(mode, seed);
        for (int frame = 0; frame < kCountedFrames; ++frame) {
            if (match->ended()) {
                match.reset();  // one engine at a time
                ++seed;
                match = StartPlaying(mode, seed);
            }
            match->Steer();
            g_frame = frame;
            const auto start = std::chrono::steady_clock::now();
            int64_t n = 0;
            {
                CountScope count;
                match->Step();
                n = count.allocations();
            }
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (match->ended()) {
                // The frame that ends the match (results stored, coins banked) is no steady
                // frame: the next match's frames stand in for it.
                --frame;
                continue;
            }
            total += n;
            withAny += n > 0;
            most = std::max(most, n);
        }
        state.SetIterationTime(wall);
    }
    g_traceLeft = 0;
    state.counters["allocs"] = static_cast<double>(total);
    state.counters["per_frame"] = static_cast<double>(total) / kCountedFrames;
    state.counters["frames_with_any"] = static_cast<double>(withAny);
    state.counters["max_frame"] = static_cast<double>(most);
}

void BM_AllocClassic(benchmark::State& state) {
    AllocFrames(state, GameMode::Classic);
}
void BM_AllocSurvival(benchmark::State& state) {
    AllocFrames(state, GameMode::Survival);
}
BENCHMARK(BM_AllocClassic)
    ->Name("Alloc/Classic")
    ->ArgName("seed")
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocSurvival)
    ->Name("Alloc/Survival")
    ->ArgName("seed")
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorx
