// What recording costs a frame. Every entry runs five repetitions and reports their median (pin
// the process to one core: taskset -c N).
//
//   StateHash/Match     one state hash of a running Classic match: 8 tanks, 1206 buildings
//                       (taken once per second of game time).
//   Frame/recorded:0    one 1/60 s frame of a running Classic match, a key change fed each frame.
//   Frame/recorded:1    the same frame with the recorder around it: the clock reading, the input
//                       tap, the hash when a second of game time is crossed.
//
// Run: vorx_bench --benchmark_filter='StateHash|Frame/recorded'

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/replay.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "engine/ui/input.h"
#include "game/match/level_manager.h"
#include "game/storage/util_script.h"
#include "scene/game_runtime.h"
#include "scene/state_hash.h"

namespace vorx {
namespace {

/// A running Classic match on a manual clock in a data folder of its own.
struct RunningMatch {
    std::string folder;
    std::unique_ptr<GameRuntime> runtime;

    RunningMatch() {
        folder = (std::filesystem::temp_directory_path() /
                  ("vorx-bench-replay-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        Application::SetPersistentDataPath(folder);
        UtilScript::ResetCacheFolder();
        Debug::SetSink({});
        Start();
    }
    ~RunningMatch() {
        runtime.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Start() {
        runtime.reset();
        Random::InitState(3);
        runtime = std::make_unique<GameRuntime>();
        for (int i = 0; i < 60; ++i)
            runtime->Step(1.0 / 60);
        LevelManager::Instance->GameStart();
        for (int i = 0; i < 300; ++i)  // past the countdown
            runtime->Step(1.0 / 60);
    }
    /// A new match once this one ended (outside the timing).
    void KeepRunning(benchmark::State& state) {
        if (!LevelManager::Instance || !LevelManager::Instance->gameEnd) return;
        state.PauseTiming();
        Start();
        state.ResumeTiming();
    }
};

void BM_StateHash(benchmark::State& state) {
    RunningMatch match;
    uint64_t sink = 0;
    for (auto _ : state)
        sink ^= GameStateHash(match.runtime->engine().scene());
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_StateHash)->Name("StateHash/Match")->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Frame(benchmark::State& state) {
    const bool recorded = state.range(0) != 0;
    RunningMatch match;
    ReplayRecorder recorder;
    if (recorded) {
        std::string error;
        recorder.Begin(match.folder + "/bench.vorxreplay", 1u << 30, &error);
        recorder.Attach();
    }
    bool down = false;
    for (auto _ : state) {
        match.KeepRunning(state);
        Engine& e = match.runtime->engine();
        auto* clock = dynamic_cast<ManualClock*>(&e.clock());
        recorder.BeginPlatformEvents();
        Input::InjectKey(KeyCode::W, down = !down);
        recorder.EndPlatformEvents();
        clock->AdvanceNs(16'666'667);
        recorder.Frame(clock->NowNs());
        e.Tick();
        recorder.AfterFrame(e.scene());
    }
}
BENCHMARK(BM_Frame)
    ->ArgName("recorded")
    ->Arg(0)
    ->Arg(1)
    ->Name("Frame")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vorx
