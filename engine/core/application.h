#pragma once
// Facades over the running application and device: data folder, quit, screen, memory, quality.
//
// The platform layer (window, headless runner) writes what it knows here; game code reads it.
// Tests set values directly.

#include <functional>
#include <string>

namespace vorx {

class Application {
public:
    /// The writable per-user folder that survives restarts: VORX_DATA_DIR, else
    /// $XDG_DATA_HOME/vorx, else ~/.local/share/vorx (unless overridden by SetPersistentDataPath).
    static const std::string& persistentDataPath();
    /// Overrides the data folder (--data-dir, tests).
    static void SetPersistentDataPath(std::string path);
    /// Asks the application to quit at the end of the frame.
    static void Quit() { s_quitRequested = true; }
    static bool quitRequested() { return s_quitRequested; }
    static void ClearQuitRequest() { s_quitRequested = false; }
    /// Frames per second the window loop aims for (-1: the platform default).
    static int targetFrameRate;
    /// The name of the running platform (for logs and configuration).
    static std::string platformName();
    /// Keep running while the window is in the background.
    static bool runInBackground;
    /// True while a renderer draws frames (the window, screenshots). Headless runs (sim, tests)
    /// draw nothing, so work that only changes what is drawn may skip itself there.
    static bool drawsFrames() { return s_frameDrawers > 0; }
    /// A renderer with a drawing backend starts (+1) or stops (-1) drawing.
    static void CountFrameDrawer(int delta) { s_frameDrawers += delta; }

    /// Listens to the operating system's low-memory signal; returns a token for removal.
    static int AddLowMemoryListener(std::function<void()> listener);
    static void RemoveLowMemoryListener(int token);
    /// Delivers the low-memory signal (the platform layer; tests).
    static void RaiseLowMemory();

private:
    static bool s_quitRequested;
    static inline int s_frameDrawers = 0;
};

class Screen {
public:
    /// Current screen (window or render target) size in pixels.
    static int width() { return s_width; }
    static int height() { return s_height; }
    /// Requests a resolution; the platform applies it (the headless target takes it at once).
    static void SetResolution(int width, int height, bool fullScreen);
    static bool fullScreen() { return s_fullScreen; }
    /// Requests full screen on or off, keeping the windowed size for later; the platform
    /// applies it (the headless target takes it at once).
    static void SetFullScreen(bool on);
    /// Written by the platform whenever full screen really changes (F11, a request).
    static void SetFullScreenState(bool on) { s_fullScreen = on; }
    /// Written by the platform when the window size changes; tells the size listeners when the
    /// size really changed.
    static void SetSize(int width, int height);
    /// Calls `listener(width, height)` after every change of the screen size (resize, full
    /// screen, SetResolution); returns a token for RemoveSizeListener.
    static int AddSizeListener(std::function<void(int, int)> listener);
    /// Stops calling the listener of `token`; unknown tokens are ignored.
    static void RemoveSizeListener(int token);
    /// Called when SetResolution asks for a new size (the window installs it).
    static std::function<void(int, int, bool)> onResolutionRequest;
    /// Called when SetFullScreen asks for a change (the window installs it).
    static std::function<void(bool)> onFullScreenRequest;
    /// Never sleep while the game runs (a hint for platforms that dim the screen).
    static bool neverSleep;

private:
    static int s_width, s_height;
    static bool s_fullScreen;
};

class SystemInfo {
public:
    /// Total system memory in megabytes (from the OS, unless overridden).
    static int systemMemorySize();
    /// Overrides the reported memory (tests, VORX_MEMORY_MB); a value <= 0 restores the OS value.
    static void SetSystemMemorySize(int megabytes) { s_overrideMb = megabytes; }

private:
    static int s_overrideMb;
};

class QualitySettings {
public:
    static constexpr int kLevelCount = 3;
    /// The current preset index, 0 (lowest) to 2.
    static int GetQualityLevel() { return s_level; }
    /// Selects a preset; out-of-range indexes are clamped. Listeners apply the change.
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
    /// Called after every change (the renderer installs it).
    static std::function<void(int)> onChanged;

private:
    static int s_level;
};

class Resources {
public:
    /// Frees loaded assets nothing refers to any more (the renderer installs the sweep).
    static void UnloadUnusedAssets();
    static std::function<void()> onUnloadUnused;
};

}  // namespace vorx
