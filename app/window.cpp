#include "app/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "engine/audio/audio_system.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/io/settings_store.h"
#include "engine/render/platform_window.h"
#include "engine/render/renderer.h"
#include "engine/ui/control_map.h"
#include "game/frontend/device_preferences.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"
#include "scene/game_scene.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

/// `<folder>/vorx-NNNN.png` with the lowest number not taken yet, from 0001.
fs::path NextScreenshotPath(const fs::path& folder) {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vorx-%04d.png", n);
        std::error_code ec;
        if (!fs::exists(folder / name, ec)) return folder / name;
    }
}

/// Saves the frame just drawn (before the swap) and the control map beside it, and logs the
/// picture's path: "#Window: Screenshot <absolute path>".
void SaveScreenshot(Renderer& renderer, Scene& scene) {
    std::error_code ec;
    const fs::path folder =
        fs::absolute(fs::path(Application::persistentDataPath()) / "screenshots", ec);
    fs::create_directories(folder, ec);
    if (ec) {
        Debug::LogWarning("Window: cannot create " + folder.string() + " (" + ec.message() + ")");
        return;
    }
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const fs::path png = NextScreenshotPath(folder);
    if (!renderer.ReadPixels(width, height, rgba) || !WritePng(png.string(), width, height, rgba)) {
        Debug::LogWarning("Window: could not save the screenshot " + png.string());
        return;
    }
    fs::path controls = png;
    controls.replace_extension(".controls.txt");
    if (!WriteControlMap(scene, controls.string()))
        Debug::LogWarning("Window: could not write " + controls.string());
    Debug::Log("#Window: Screenshot " + png.string());
}

/// The window as the device preferences left it.
WindowOptions OptionsFrom(const DeviceSettings& s) {
    WindowOptions options;
    if (s.windowSize) {
        options.width = s.windowSize->width;
        options.height = s.windowSize->height;
    }
    if (s.windowPosition) {
        options.hasPosition = true;
        options.x = s.windowPosition->x;
        options.y = s.windowPosition->y;
    }
    options.fullScreen = s.fullScreen;
    options.vsync = s.vsync;
    return options;
}

/// Records a resize, a move or a change of full screen; while full screen the windowed size and
/// place stay as they were.
void RecordPlacement(SettingsStore& store, const WindowPlacement& p) {
    store.SetFullScreen(p.fullScreen);
    if (p.fullScreen) return;
    if (p.width > 0 && p.height > 0) store.SetWindowSize({p.width, p.height});
    store.SetWindowPosition({p.x, p.y});
}

}  // namespace

int RunWindow() {
    // Every log line of this run also goes to <data folder>/vorx.log, started afresh.
    std::error_code ec;
    const fs::path dataDir = Application::persistentDataPath();
    fs::create_directories(dataDir, ec);
    LogFile logFile((dataDir / "vorx.log").string());
    if (!logFile.isOpen())
        Debug::LogWarning("Window: no log file in " + dataDir.string() + " (" + logFile.error() +
                          "); logging to the console only");

    // The device preferences say how the window opens; they are saved again as it changes.
    SettingsStore devicePrefs(SettingsStore::DefaultPath());
    std::string error;
    std::unique_ptr<PlatformWindow> window =
        PlatformWindow::Open(OptionsFrom(devicePrefs.values()), &error);
    if (!window) {
        std::fprintf(stderr,
                     "vorx: could not open a window: %s.\n"
                     "Play a headless match instead:  vorx sim --mode classic --log\n",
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
    // Playing is the one run that is heard; sim, screenshots and tests stay silent.
    AudioSystem::EnableOutput(true);
    long frame = 0;
    {
        GameRuntime runtime(std::make_unique<SystemClock>());
        Engine& engine = runtime.engine();
        engine.AddSystem(&renderer);
        // After the game's own start-up choices (quality by device memory), the player's.
        DevicePreferences::ApplyStored();
        // The first scene was built before the renderer joined: warm it up for it now (later
        // scenes warm it up as they load).
        renderer.SceneLoaded(engine.scene());
        using Clock = std::chrono::steady_clock;
        while (!Application::quitRequested()) {
            const auto start = Clock::now();
            const WindowEvents events = window->PumpEvents();
            for (const bool paused : events.pauseChanges)
                engine.SetApplicationPaused(paused);
            if (events.placementChanged) RecordPlacement(devicePrefs, window->placement());
            devicePrefs.Poll();
            // The close button and Ctrl+Q end the loop before another frame is drawn.
            if (Application::quitRequested()) break;
            engine.Tick();
            if (events.screenshotRequested) SaveScreenshot(renderer, engine.scene());
            window->Present();
            ++frame;
            if (maxFrames >= 0 && frame >= maxFrames) break;
            // Without vsync, cap the frame rate (the target frame rate, else 60).
            const int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
            const auto budget = std::chrono::microseconds(1000000 / fps);
            const auto spent = Clock::now() - start;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
        engine.RemoveSystem(&renderer);
        // The runtime (scene, then the engine's systems) goes here, while the log file and the
        // GL context are still there.
    }
    std::printf("vorx: %ld frames\n", frame);
    return 0;
}

}  // namespace vorx
