#include "app/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/render/platform_window.h"
#include "engine/render/renderer.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"
#include "scene/game_scene.h"

namespace vorx {

int RunWindow() {
    std::string error;
    std::unique_ptr<PlatformWindow> window = PlatformWindow::Open(WindowOptions{}, &error);
    if (!window) {
        std::fprintf(stderr, "vorx: could not open a window (%s).\nTry: vorx sim --mode classic\n",
                     error.c_str());
        return 1;
    }
    std::unique_ptr<RenderBackend> backend = CreateGlesBackend(window->loader(), false, &error);
    if (!backend) {
        std::fprintf(stderr, "vorx: the renderer could not start (%s)\n", error.c_str());
        return 1;
    }
    long maxFrames = -1;
    if (const char* frames = std::getenv("VORX_FRAMES"))
        maxFrames = std::strtol(frames, nullptr, 10);

    Renderer renderer(std::move(backend));
    std::vector<GroundStrip> strips;
    for (const RoadDef& road : GameScene::Arena().roads)
        strips.push_back({road.position, road.sizeX, road.sizeZ});
    renderer.SetGroundStrips(strips);

    Application::ClearQuitRequest();
    GameRuntime runtime(std::make_unique<SystemClock>());
    runtime.engine().AddSystem(&renderer);
    using Clock = std::chrono::steady_clock;
    long frame = 0;
    while (window->PumpEvents() && !Application::quitRequested()) {
        const auto start = Clock::now();
        runtime.engine().Tick();
        window->Present();
        ++frame;
        if (maxFrames >= 0 && frame >= maxFrames) break;
        // Without vsync, cap the frame rate (the target frame rate, else 60).
        const int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
        const auto budget = std::chrono::microseconds(1000000 / fps);
        const auto spent = Clock::now() - start;
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
    runtime.engine().RemoveSystem(&renderer);
    std::printf("vorx: %ld frames\n", frame);
    return 0;
}

}  // namespace vorx
