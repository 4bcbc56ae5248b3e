/*
 * Plays the scene on fixed 0.02 s frames up to a chosen moment and saves one picture of it.
 * RunScreenshot checks its options, sets up the GL context, backend and renderer, then builds the
 * runtime and steps it through a menu phase and, unless the menu is wanted, an autopiloted Classic
 * match. Frames go undrawn until shortly before the shot. The random seed and game mode are set
 * before the runtime is built, so loading already sees them.
 */
#include "app/screenshot.h"

#include <cstdio>
#include <vector>

#include "app/autopilot.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/match/game_mode.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/presentation/camera_follow.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"
#include "scene/game_scene.h"

namespace vorx {
namespace {

constexpr double kFrame = 0.02;
constexpr double kStartDelay = 1.0;
// Time into the match of a "match" picture by default.
constexpr double kMatchSeconds = 20;
/// Frames drawn before the shot, so particles and trails are under way.
constexpr int kWarmFrames = 20;
/// Seconds after the match end before the shot (the end screen animates in).
constexpr double kEndSettle = 2.5;
// Measured on the same clock as `t`, so the time before GameStart uses up part of it. If the cap
// is reached first, the shot is still taken, but of a match in progress.
constexpr double kMaxMatchSeconds = 600;

std::vector<GroundStrip> RoadStrips() {
    std::vector<GroundStrip> strips;
    for (const RoadDef& road : GameScene::Arena().roads)
        strips.push_back({road.position, road.sizeX, road.sizeZ});
    return strips;
}

}  // namespace

int RunScreenshot(const ScreenshotOptions& options) {
    if (options.at != "menu" && options.at != "match" && options.at != "end") {
        std::fprintf(stderr, "vorx screenshot: --at must be menu, match or end\n");
        return 2;
    }
    if (options.out.empty() || options.width <= 0 || options.height <= 0) {
        std::fprintf(stderr, "vorx screenshot: --out FILE.png is required\n");
        return 2;
    }
    std::string error;
    // Declared before the backend and renderer so that it is destroyed after them, since locals go
    // in reverse order.
    std::unique_ptr<OffscreenContext> context = OffscreenContext::Create(&error);
    if (!context) {
        std::fprintf(stderr, "vorx screenshot: no offscreen GL context (%s)\n", error.c_str());
        return 1;
    }
    std::unique_ptr<RenderBackend> backend = CreateGlesBackend(context->loader(), true, &error);
    if (!backend) {
        std::fprintf(stderr, "vorx screenshot: the renderer could not start (%s)\n", error.c_str());
        return 1;
    }
    Screen::SetSize(options.width, options.height);
    Random::InitState(options.seed);
    if (options.at != "menu") Global::set_gameMode(static_cast<int>(GameMode::Classic));

    Renderer renderer(std::move(backend));
    renderer.SetDrawEveryFrame(false);
    renderer.SetGroundStrips(RoadStrips());
    {
        // The inner scope ends the runtime before the renderer, which must live on because the
        // pixels are read from it afterwards.
        GameRuntime runtime;
        runtime.engine().AddSystem(&renderer);
        // The camera keeps the tank it follows readable through smoke and explosions.
        if (Camera* camera = Camera::main())
            if (auto* follow = camera->gameObject()->GetComponent<CameraFollow>();
                follow && follow->player)
                camera->focus = follow->player->transform();
        double t = 0;
        int warm = 0;
        auto step = [&](bool lastFrames) {
            renderer.SetDrawEveryFrame(lastFrames);
            runtime.Step(kFrame);
            t = Time::realtimeSinceStartup();
        };
        // `seconds` counts here for the menu alone; for the other two pictures this is the fixed
        // wait before GameStart.
        const double menuSeconds =
            options.at == "menu" && options.seconds >= 0 ? options.seconds : kStartDelay;
        // The 1e-9 absorbs rounding in the summed frame times, so 1 s takes 50 frames and not 51.
        // Drawing starts once 20 * 0.02 = 0.4 s or less remains, here at about t = 0.6.
        while (t + 1e-9 < menuSeconds)
            step(t + kFrame * kWarmFrames >= menuSeconds);
        LevelManager* lm = LevelManager::Instance.get();
        if (options.at != "menu" && lm) {
            lm->GameStart();
            Autopilot pilot(runtime.scene());
            // Counted from GameStart, not from load: with the defaults the shot falls at about 1 +
            // 20 = 21 s.
            const double until = t + (options.seconds >= 0 ? options.seconds : kMatchSeconds);
            if (options.at == "match") {
                while (t < until) {
                    pilot.BeforeFrame();
                    step(t + kFrame * kWarmFrames >= until);
                }
            } else {
                while (!lm->gameEnd && t < kMaxMatchSeconds) {
                    pilot.BeforeFrame();
                    step(false);
                }
                // The autopilot is no longer called from here on; the frames just let the end
                // screen play, with the last 0.4 s drawn.
                const double settle = t + kEndSettle;
                while (t < settle)
                    step(t + kFrame * kWarmFrames >= settle);
            }
        }
        (void)warm;
        // Draws the final state while the scene still exists, then detaches the renderer before
        // the engine that refers to it is destroyed.
        renderer.DrawNow(runtime.engine().scene());
        runtime.engine().RemoveSystem(&renderer);
    }
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!renderer.ReadPixels(width, height, rgba) || !WritePng(options.out, width, height, rgba)) {
        std::fprintf(stderr, "vorx screenshot: could not write %s\n", options.out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d, %s, %d draw calls\n", options.out.c_str(), width, height,
                options.at.c_str(), renderer.stats().drawCalls);
    return 0;
}

}  // namespace vorx
