// Renderer costs on Mesa with no display (EGL surfaceless + FBO): draw calls for the full arena
// and after half the city is gone (they must not change), and the CPU time of a 1280 x 720
// frame. The frame reads no file and no network.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_gl.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"
#include "scene/game_scene.h"

namespace vorx {
namespace {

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

}  // namespace
}  // namespace vorx
