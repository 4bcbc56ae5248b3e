// Video costs with a house clip (TankRush, 320 x 180, 90 pictures):
// - decoding on the worker's path (open, then every picture to RGBA), in pictures per second;
// - what Play costs where nothing is drawn (open and read every packet, on the main thread);
// - the main thread's share of a shown picture: the frame that takes it from the decoder, and that
//   frame drawn with the picture uploaded to its texture (Mesa, EGL surfaceless), against the same
//   draw with an unchanged picture.
// Run with --benchmark_filter=Video; medians of 10 repetitions.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_gl.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/media/video_frames.h"
#include "engine/media/video_player.h"
#include "engine/media/video_source.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace vorx {
namespace {

const std::string kClip = VORX_DATA_SOURCE_DIR "/clips/TankRush.mp4";

void BM_VideoDecodeClip(benchmark::State& state) {
    media::VideoSource source;
    std::string reason;
    if (!source.Open(kClip, {}, reason)) return state.SkipWithError(reason.c_str());
    const int stride = source.width() * 4;
    std::vector<uint8_t> rgba(static_cast<size_t>(stride) * source.height());
    int64_t pictures = 0;
    for (auto _ : state) {
        source.Open(kClip, {}, reason);
        double seconds = 0;
        while (source.Decode(rgba.data(), stride, seconds, reason) ==
               media::VideoSource::Next::Frame)
            ++pictures;
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(pictures);
    state.counters["us_per_picture"] = benchmark::Counter(
        static_cast<double>(pictures), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_VideoDecodeClip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

void BM_VideoPlayWithoutPictures(benchmark::State& state) {
    media::VideoSource source;
    std::string reason;
    for (auto _ : state) {
        if (!source.Open(kClip, {}, reason) || !source.Scan(reason))
            return state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(source.length());
    }
}
BENCHMARK(BM_VideoPlayWithoutPictures)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

/// A looping player on a panel, decoding on its worker; optionally drawn offscreen.
struct VideoRig {
    std::unique_ptr<OffscreenContext> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Engine> engine;
    VideoPlayer* player = nullptr;

    bool Start(benchmark::State& state, bool draw) {
        if (draw && !StartOffscreenRenderer(state, context, renderer)) return false;
        VideoFrames::SetDecodeWithoutRenderer(true);
        Screen::SetSize(720, 1280);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->scene();
        GameObject* canvas = scene.CreateGameObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        GameObject* panel = scene.CreateGameObject("Promo", canvas->transform());
        panel->AddComponent<RectTransform>()->sizeDelta = {640, 360};
        player = panel->AddComponent<VideoPlayer>();
        player->targetImage = panel->AddComponent<Image>();
        player->url = kClip;
        player->loopPointReached.AddListener(player, [](VideoPlayer& p) { p.Play(); });
        player->Play();
        return true;
    }
    ~VideoRig() {
        engine.reset();
        VideoFrames::SetDecodeWithoutRenderer(false);
    }
    /// Waits (untimed) until the decoder is ahead, so the next frame shows a new picture.
    void WaitForPicture(benchmark::State& state) {
        state.PauseTiming();
        VideoFrames::WaitForDecoder(*player);
        state.ResumeTiming();
    }
};

void BM_VideoFrameTakesPicture(benchmark::State& state) {
    const bool playing = state.range(0) != 0;
    VideoRig rig;
    if (!rig.Start(state, false)) return;
    if (!playing) rig.player->Pause();  // the same frame without the player's work
    VideoFrameView frame;
    for (auto _ : state) {
        rig.WaitForPicture(state);
        rig.engine->Step(1.0 / 30);
        VideoFrames::Find(*rig.player->targetImage, frame);
        benchmark::DoNotOptimize(frame.serial);
    }
}
BENCHMARK(BM_VideoFrameTakesPicture)
    ->ArgName("playing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

void BM_VideoFrameDrawn(benchmark::State& state) {
    const bool newPicture = state.range(0) != 0;
    VideoRig rig;
    if (!rig.Start(state, true)) return;
    Scene& scene = rig.engine->scene();
    VideoFrames::WaitForDecoder(*rig.player);
    rig.engine->Step(1.0 / 30);
    rig.renderer->DrawNow(scene);
    int64_t uploads = 0;
    for (auto _ : state) {
        if (newPicture) {
            rig.WaitForPicture(state);
            rig.engine->Step(1.0 / 30);
        }
        rig.renderer->DrawNow(scene);
        uploads += rig.renderer->stats().videoUploads;
    }
    state.counters["uploads_per_frame"] =
        static_cast<double>(uploads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VideoFrameDrawn)
    ->ArgName("new_picture")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace vorx
