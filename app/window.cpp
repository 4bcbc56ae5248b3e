#include "app/window.h"

#include "app/replay.h"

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
#include "engine/core/time.h"
#include "engine/io/settings_store.h"
#include "engine/render/platform_window.h"
#include "engine/render/renderer.h"
#include "engine/ui/control_map.h"
#include "engine/ui/input.h"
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
void SaveScreenshot(Renderer& renderer, Scene& scene,
                    const std::string& dataFolder = Application::persistentDataPath()) {
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(dataFolder) / "screenshots", ec);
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

namespace {

/// The parts of a window run that playing and watching a recording share: the log file, the
/// device preferences, the window, its renderer and the ground it draws.
struct WindowSession {
    std::unique_ptr<LogFile> logFile;
    std::unique_ptr<SettingsStore> devicePrefs;
    std::unique_ptr<PlatformWindow> window;
    std::unique_ptr<Renderer> renderer;
    long maxFrames = -1;

    /// Opens everything; false (after one line on stderr) when there is no window or renderer.
    /// `size`, when given, is the window's size instead of the stored one.
    bool Open(const WindowPlacement* size) {
        // Every log line of this run also goes to <data folder>/vorx.log, started afresh.
        std::error_code ec;
        const fs::path dataDir = Application::persistentDataPath();
        fs::create_directories(dataDir, ec);
        logFile = std::make_unique<LogFile>((dataDir / "vorx.log").string());
        if (!logFile->isOpen())
            Debug::LogWarning("Window: no log file in " + dataDir.string() + " (" +
                              logFile->error() + "); logging to the console only");

        // The device preferences say how the window opens; they are saved again as it changes.
        devicePrefs = std::make_unique<SettingsStore>(SettingsStore::DefaultPath());
        WindowOptions options = OptionsFrom(devicePrefs->values());
        if (size) {
            options.width = size->width;
            options.height = size->height;
            options.fullScreen = size->fullScreen;
            options.hasPosition = false;
        }
        std::string error;
        window = PlatformWindow::Open(options, &error);
        if (!window) {
            std::fprintf(stderr,
                         "vorx: could not open a window: %s.\n"
                         "Play a headless match instead:  vorx sim --mode classic --log\n",
                         error.c_str());
            return false;
        }
        std::unique_ptr<RenderBackend> backend = CreateGlesBackend(window->loader(), false, &error);
        if (!backend) {
            std::fprintf(stderr, "vorx: the renderer could not start (%s)\n", error.c_str());
            return false;
        }
        if (const char* frames = std::getenv("VORX_FRAMES"))
            maxFrames = std::strtol(frames, nullptr, 10);

        renderer = std::make_unique<Renderer>(std::move(backend));
        std::vector<GroundStrip> strips;
        for (const RoadDef& road : GameScene::Arena().roads)
            strips.push_back({road.position, road.sizeX, road.sizeZ});
        renderer->SetGroundStrips(strips);

        Application::ClearQuitRequest();
        // Playing is the one run that is heard; sim, screenshots and tests stay silent.
        AudioSystem::EnableOutput(true);
        return true;
    }

    /// Without vsync, caps the frame rate (the target frame rate, else 60).
    static void Pace(std::chrono::steady_clock::time_point start) {
        const int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
        const auto budget = std::chrono::microseconds(1000000 / fps);
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
};

}  // namespace

int RunWindow() {
    WindowSession session;
    if (!session.Open(nullptr)) return 1;
    PlatformWindow& window = *session.window;
    Renderer& renderer = *session.renderer;
    long frame = 0;
    {
        // Written down from before the game is built to the end of the run (see app/replay.h).
        ReplayRecorder recorder;
        recorder.BeginInDataFolder();
        SystemClock systemClock;
        auto fed = std::make_unique<FedClock>();
        FedClock& clock = *fed;
        GameRuntime runtime(std::move(fed));
        recorder.Attach();
        Engine& engine = runtime.engine();
        engine.AddSystem(&renderer);
        // After the game's own start-up choices (quality by device memory), the player's.
        DevicePreferences::ApplyStored();
        // The first scene was built before the renderer joined: warm it up for it now (later
        // scenes warm it up as they load).
        renderer.SceneLoaded(engine.scene());
        while (!Application::quitRequested()) {
            const auto start = std::chrono::steady_clock::now();
            recorder.BeginPlatformEvents();
            const WindowEvents events = window.PumpEvents();
            recorder.EndPlatformEvents();
            for (const bool paused : events.pauseChanges) {
                recorder.Pause(paused);
                engine.SetApplicationPaused(paused);
            }
            if (events.placementChanged) RecordPlacement(*session.devicePrefs, window.placement());
            session.devicePrefs->Poll();
            // The close button and Ctrl+Q end the loop before another frame is drawn.
            if (Application::quitRequested()) break;
            // A minimised window draws nothing, and neither do the indicators and tweens.
            renderer.SetVisible(window.visible());
            clock.Set(systemClock.NowNs());
            recorder.Frame(clock.NowNs());
            engine.Tick();
            recorder.AfterFrame(engine.scene());
            if (events.screenshotRequested) SaveScreenshot(renderer, engine.scene());
            window.Present();
            ++frame;
            if (session.maxFrames >= 0 && frame >= session.maxFrames) break;
            WindowSession::Pace(start);
        }
        engine.RemoveSystem(&renderer);
        recorder.End();
        // The runtime (scene, then the engine's systems) goes here, while the log file and the
        // GL context are still there.
    }
    std::printf("vorx: %ld frames\n", frame);
    return 0;
}

int RunWindowReplay(ReplayPlayer& player, bool verify, const std::string& screenshotFolder,
                    ReplayOutcome& outcome) {
    WindowSession session;
    WindowPlacement size;
    size.width = player.start().screenWidth;
    size.height = player.start().screenHeight;
    size.fullScreen = player.start().fullScreen;
    if (!session.Open(size.width > 0 && size.height > 0 ? &size : nullptr)) return 1;
    PlatformWindow& window = *session.window;
    Renderer& renderer = *session.renderer;
    // The window opened at the size it could; the game sees the recorded one.
    Screen::SetFullScreenState(player.start().fullScreen);
    Screen::SetSize(player.start().screenWidth, player.start().screenHeight);
    {
        auto fed = std::make_unique<FedClock>();
        FedClock& clock = *fed;
        GameRuntime runtime(std::move(fed));
        Engine& engine = runtime.engine();
        engine.AddSystem(&renderer);
        DevicePreferences::ApplyStored();
        renderer.SceneLoaded(engine.scene());
        // Live input only pauses (Esc) and ends (Ctrl+Q, the close button) the viewing.
        Input::SetTap(&player);
        using SteadyClock = std::chrono::steady_clock;
        SteadyClock::time_point origin = SteadyClock::now();
        int64_t shownNs = 0;  // recorded time of the frame on screen
        long frame = 0;
        int screenW = Screen::width(), screenH = Screen::height();
        bool more = true;
        bool shotWanted = false;  // F12 while paused: the next drawn frame
        while (!Application::quitRequested()) {
            const bool wasPaused = player.viewPaused;
            shotWanted = window.PumpEvents().screenshotRequested || shotWanted;
            // A live resize changes what is drawn, never the size the game was recorded at.
            Screen::SetSize(screenW, screenH);
            if (Application::quitRequested()) break;
            if (player.viewPaused || !more) {
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                continue;
            }
            if (wasPaused) origin = SteadyClock::now() - std::chrono::nanoseconds(shownNs);
            renderer.SetVisible(window.visible());
            more = player.NextFrame(engine, clock);
            if (!more) {
                Debug::Log("#Replay: the recording ends here");
                if (session.maxFrames >= 0) break;
                continue;
            }
            screenW = Screen::width();
            screenH = Screen::height();
            // Recorded frame times, paced by the real clock.
            shownNs = player.elapsedNs();
            const auto due = origin + std::chrono::nanoseconds(shownNs);
            if (due > SteadyClock::now()) std::this_thread::sleep_until(due);
            engine.Tick();
            if (!player.AfterFrame(engine.scene()) && verify) {
                Debug::Log("#Replay: differs at second " +
                           std::to_string(*player.outcome().mismatchSecond));
                break;
            }
            if (shotWanted) SaveScreenshot(renderer, engine.scene(), screenshotFolder);
            shotWanted = false;
            window.Present();
            ++frame;
            if (session.maxFrames >= 0 && frame >= session.maxFrames) break;
        }
        Input::SetTap(nullptr);
        engine.RemoveSystem(&renderer);
    }
    outcome = player.outcome();
    return 0;
}

}  // namespace vorx
