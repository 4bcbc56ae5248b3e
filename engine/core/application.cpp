/*
 * Keeps process-wide settings in statics and passes changes on through hooks and listeners. A
 * screen request goes to the installed hook, or straight into the stored state when there is none;
 * SetSize then tells the size listeners. The data path and memory size are looked up in order: an
 * explicit override, the environment, then a fallback. Nothing here takes a lock, so use from
 * several threads needs ordering by the callers.
 */
#include "engine/core/application.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vorx {

bool Application::s_quitRequested = false;
int Application::targetFrameRate = -1;
bool Application::runInBackground = false;

namespace {
// Tokens count up from 1 and are not handed out again after a removal, so a stale token removes
// nothing. Each list counts on its own: the same number can name both a low-memory and a size
// listener.
template <class F>
struct Listeners {
    std::vector<std::pair<int, std::function<F>>> list;
    int next = 1;

    int Add(std::function<F> f) {
        list.emplace_back(next, std::move(f));
        return next++;
    }
    void Remove(int token) {
        std::erase_if(list, [token](const auto& e) { return e.first == token; });
    }
    /// Calls every listener; one may remove itself (or another), so walk a copy.
    template <class... Args>
    void Raise(Args... args) const {
        // Because the copy is walked, a listener removed during the round is still called if its
        // turn had not come, and one added then waits for the next Raise.
        auto copy = list;
        for (auto& [token, f] : copy)
            if (f) f(args...);
    }
};
Listeners<void()>& lowMemory() {
    static Listeners<void()> l;
    return l;
}
Listeners<void(int, int)>& sizeListeners() {
    static Listeners<void(int, int)> l;
    return l;
}
}  // namespace

int Application::AddLowMemoryListener(std::function<void()> listener) {
    return lowMemory().Add(std::move(listener));
}

void Application::RemoveLowMemoryListener(int token) {
    lowMemory().Remove(token);
}

void Application::RaiseLowMemory() {
    lowMemory().Raise();
}

namespace {
std::string& DataPathOverride() {
    static std::string path;
    return path;
}

std::string DefaultDataPath() {
    // A variable that is set but empty counts as unset. This directory is used as it stands, while
    // the two below get a subfolder appended.
    if (const char* dir = std::getenv("VORX_DATA_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/vorx";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/vorx";
    return "./vorx-data";
}
}  // namespace

const std::string& Application::persistentDataPath() {
    std::string& path = DataPathOverride();
    // The default is worked out once and stored in the override's own string, so later changes to
    // the environment go unnoticed.
    if (path.empty()) path = DefaultDataPath();
    return path;
}

void Application::SetPersistentDataPath(std::string path) {
    DataPathOverride() = std::move(path);
}

std::string Application::platformName() {
#if defined(__ANDROID__)
    return "android";
#else
    return "linux";
#endif
}

// Portrait 9:16 by default, as on the phones the game was made for.
int Screen::s_width = 720;
int Screen::s_height = 1280;
bool Screen::s_fullScreen = false;
bool Screen::neverSleep = false;
std::function<void(int, int, bool)> Screen::onResolutionRequest;
std::function<void(bool)> Screen::onFullScreenRequest;

void Screen::SetFullScreen(bool on) {
    // With a hook installed, the stored flag stays unchanged here until SetFullScreenState reports
    // the new state.
    if (onFullScreenRequest)
        onFullScreenRequest(on);
    else
        s_fullScreen = on;
}

void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return;
    s_fullScreen = fullScreen;
    if (onResolutionRequest)
        onResolutionRequest(width, height, fullScreen);
    else
        SetSize(width, height);
}

void Screen::SetSize(int width, int height) {
    // Reporting the same size again raises nothing, so a listener may call SetSize with the
    // current size without endless recursion. The new size is stored before Raise, so listeners
    // reading width() and height() see it.
    if (width == s_width && height == s_height) return;
    s_width = width;
    s_height = height;
    sizeListeners().Raise(width, height);
}

int Screen::AddSizeListener(std::function<void(int, int)> listener) {
    return sizeListeners().Add(std::move(listener));
}

void Screen::RemoveSizeListener(int token) {
    sizeListeners().Remove(token);
}

int SystemInfo::s_overrideMb = 0;

int SystemInfo::systemMemorySize() {
    if (s_overrideMb > 0) return s_overrideMb;
    if (const char* env = std::getenv("VORX_MEMORY_MB"); env && *env) {
        // Text that is not a number gives 0 and falls through to the system's own figure.
        int mb = std::atoi(env);
        if (mb > 0) return mb;
    }
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened to 64 bits before multiplying, since the byte count can exceed a 32-bit long:
    // 2097152 pages of 4096 bytes give 8192 MB.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024LL * 1024LL));
}

int QualitySettings::s_level = 2;
std::function<void(int)> QualitySettings::onChanged;

void QualitySettings::SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
    s_level = std::clamp(index, 0, kLevelCount - 1);
    // Runs even when the level is unchanged, and receives the clamped value: a request for 7
    // passes on 2.
    if (onChanged) onChanged(s_level);
}

std::function<void()> Resources::onUnloadUnused;

void Resources::UnloadUnusedAssets() {
    if (onUnloadUnused) onUnloadUnused();
}

}  // namespace vorx
