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
struct LowMemoryListeners {
    std::vector<std::pair<int, std::function<void()>>> list;
    int next = 1;
};
LowMemoryListeners& lowMemory() {
    static LowMemoryListeners l;
    return l;
}
}  // namespace

int Application::AddLowMemoryListener(std::function<void()> listener) {
    LowMemoryListeners& l = lowMemory();
    l.list.emplace_back(l.next, std::move(listener));
    return l.next++;
}

void Application::RemoveLowMemoryListener(int token) {
    std::erase_if(lowMemory().list, [token](const auto& e) { return e.first == token; });
}

void Application::RaiseLowMemory() {
    // A listener may remove itself: walk a copy.
    auto listeners = lowMemory().list;
    for (auto& [token, f] : listeners)
        if (f) f();
}

namespace {
std::string& DataPathOverride() {
    static std::string path;
    return path;
}

std::string DefaultDataPath() {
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
    if (path.empty()) path = DefaultDataPath();
    return path;
}

void Application::SetPersistentDataPath(std::string path) { DataPathOverride() = std::move(path); }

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

void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return;
    s_fullScreen = fullScreen;
    if (onResolutionRequest)
        onResolutionRequest(width, height, fullScreen);
    else
        SetSize(width, height);
}

void Screen::SetSize(int width, int height) {
    s_width = width;
    s_height = height;
}

int SystemInfo::s_overrideMb = 0;

int SystemInfo::systemMemorySize() {
    if (s_overrideMb > 0) return s_overrideMb;
    if (const char* env = std::getenv("VORX_MEMORY_MB"); env && *env) {
        int mb = std::atoi(env);
        if (mb > 0) return mb;
    }
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024LL * 1024LL));
}

int QualitySettings::s_level = 2;
std::function<void(int)> QualitySettings::onChanged;

void QualitySettings::SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
    s_level = std::clamp(index, 0, kLevelCount - 1);
    if (onChanged) onChanged(s_level);
}

std::function<void()> Resources::onUnloadUnused;

void Resources::UnloadUnusedAssets() {
    if (onUnloadUnused) onUnloadUnused();
}

}  // namespace vorx
