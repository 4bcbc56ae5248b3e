// Renderer costs on Mesa with no display (EGL surfaceless + FBO): draw calls for the full arena
// and after half the city is gone (they must not change), the CPU time of a 1280 x 720 frame,
// and a match frame on the smallest machine the game runs on (two cores: the software
// rasteriser held to two threads). The frames read no file and no network.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "app/autopilot.h"
#include "bench/bench_gl.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "game/match/game_mode.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"
#include "scene/game_scene.h"

namespace vorx {
namespace {

/// CPU seconds the process has used so far, over all its threads.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct RenderRig {
    std::unique_ptr<OffscreenContext> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<GameRuntime> runtime;

    bool Start(benchmark::State& state, int width = 1280, int height = 720) {
        Screen::SetSize(width, height);
        if (!StartRenderer(state)) return false;
        runtime = std::make_unique<GameRuntime>();
        for (int i = 0; i < 50; ++i)
            runtime->Step(0.02);
        return true;
    }
    // A fresh GL context, backend and renderer (the previous ones go first).
    bool StartRenderer(benchmark::State& state) {
        if (!StartOffscreenRenderer(state, context, renderer)) return false;
        std::vector<GroundStrip> strips;
        for (const RoadDef& r : GameScene::Arena().roads)
            strips.push_back({r.position, r.sizeX, r.sizeZ});
        renderer->SetGroundStrips(strips);
        return true;
    }
    // Switches off every second building (as destroyed buildings disappear).
    void DestroyHalfTheCity() {
        int n = 0;
        for (const auto& go : runtime->engine().scene().objects()) {
            if (!go) continue;
            auto* mr = go->GetComponent<MeshRenderer>();
            if (mr &&
                (mr->mesh == MeshKind::Block || mr->mesh == MeshKind::Tower ||
                 mr->mesh == MeshKind::Prop) &&
                (n++ % 2 == 0))
                go->SetActive(false);
        }
    }
};

void BM_RenderFullArena(benchmark::State& state) {
    RenderRig rig;
    if (!rig.Start(state)) return;
    Scene& scene = rig.runtime->engine().scene();
    for (auto _ : state)
        rig.renderer->DrawNow(scene);
    state.counters["draw_calls"] = rig.renderer->stats().drawCalls;
    state.counters["instances"] = rig.renderer->stats().instances;
    state.counters["culled"] = rig.renderer->stats().culled;
}
BENCHMARK(BM_RenderFullArena)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_RenderHalfCityDestroyed(benchmark::State& state) {
    RenderRig rig;
    if (!rig.Start(state)) return;
    Scene& scene = rig.runtime->engine().scene();
    rig.renderer->DrawNow(scene);
    const int before = rig.renderer->stats().drawCalls;
    rig.DestroyHalfTheCity();
    for (auto _ : state)
        rig.renderer->DrawNow(scene);
    state.counters["draw_calls_full"] = before;
    state.counters["draw_calls"] = rig.renderer->stats().drawCalls;
    state.counters["instances"] = rig.renderer->stats().instances;
    state.counters["culled"] = rig.renderer->stats().culled;
}
BENCHMARK(BM_RenderHalfCityDestroyed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame after the backend starts: with every program warmed up at start-up it costs
// about what a steady frame does (compare BM_RenderFullArena), so no shader is built mid-match.
void BM_FirstFrameAfterStartUp(benchmark::State& state) {
    RenderRig rig;
    if (!rig.Start(state)) return;
    Scene& scene = rig.runtime->engine().scene();
    for (auto _ : state) {
        state.PauseTiming();
        if (!rig.StartRenderer(state)) return;
        state.ResumeTiming();
        rig.renderer->DrawNow(scene);
    }
}
BENCHMARK(BM_FirstFrameAfterStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A menu frame at the window's size, with the promotion corner closed (before the fallback list
// arrives at 8 s) and open with its clip playing: the clip decodes on a worker and the main
// thread takes and uploads a new picture 30 times a second. One iteration is one 60 Hz frame:
// the game's step, the drawing and a read-back that waits for the picture to be finished, as a
// buffer swap would (without it the software rasteriser's threads are still drawing when the
// next frame starts, and only a frame that uploads a picture would wait for them).
void BM_MenuFrame(benchmark::State& state) {
    const bool promo = state.range(0) != 0;
    RenderRig rig;
    if (!rig.Start(state, 720, 1280)) return;
    for (int i = 0; i < (promo ? 450 : 50); ++i)
        rig.runtime->Step(0.02);
    Scene& scene = rig.runtime->engine().scene();
    int uploads = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        rig.runtime->Step(1.0 / 60);
        rig.renderer->DrawNow(scene);
        uploads += rig.renderer->stats().videoUploads;
        rig.renderer->ReadPixels(width, height, pixels);
    }
    state.counters["video_uploads_per_frame"] =
        benchmark::Counter(uploads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A match frame at the phone's shape (720 x 1280, portrait) at the default quality, with the
// software rasteriser held to two threads: 10 s into a Classic match (tanks out, the city
// whole), and the same frame with half the city fallen. One iteration draws the frame and waits
// for it to be finished, as the swap does; the game's own step is not in it.
void BM_MatchFrame(benchmark::State& state) {
    const bool halfFallen = state.range(0) != 0;
    const ScopedEnvDefault threads("LP_NUM_THREADS", "2");
    const int quality = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(2);
    Random::InitState(7);
    Global::set_gameMode(static_cast<int>(GameMode::Classic));
    RenderRig rig;
    if (!rig.Start(state, 720, 1280)) return;
    LevelManager* lm = LevelManager::Instance.get();
    if (!lm) {
        state.SkipWithError("no match controller in the scene");
        return;
    }
    lm->GameStart();
    Autopilot pilot(rig.runtime->scene());
    for (int i = 0; i < 500; ++i) {
        pilot.BeforeFrame();
        rig.runtime->Step(0.02);
    }
    if (halfFallen) rig.DestroyHalfTheCity();
    Scene& scene = rig.runtime->engine().scene();
    rig.renderer->DrawNow(scene);
    FinishGl(*rig.context);
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        rig.renderer->DrawNow(scene);
        FinishGl(*rig.context);
    }
    // The CPU time of every thread (the main one and the rasteriser's) per frame: on a machine
    // shared with other work the wall time waits for the cores too, this does not.
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(
        (ProcessCpuSeconds() - cpuBefore) * 1000.0, benchmark::Counter::kAvgIterations);
    QualitySettings::SetQualityLevel(quality);
    state.counters["draw_calls"] = rig.renderer->stats().drawCalls;
    state.counters["instances"] = rig.renderer->stats().instances;
    state.counters["culled"] = rig.renderer->stats().culled;
    state.counters["particles"] = rig.renderer->stats().particles;
    state.counters["particle_screens"] = rig.renderer->stats().particleScreens;
    state.counters["lp_threads"] = std::atoi(threads.value().c_str());
}
BENCHMARK(BM_MatchFrame)
    ->ArgName("half_city_fallen")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vorx
