#include "game/storage/util_script.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/io/files.h"
#include "game/match/global.h"

namespace vorx {
namespace fs = std::filesystem;

namespace {

// Writes "#<tag>: <text>" through `write`; lines of a usual length are put together on the
// stack, so logging takes no allocation.
template <typename Write>
void WithLine(std::string_view tag, std::string_view text, Write write) {
    const size_t size = tag.size() + text.size() + 3;
    std::array<char, 512> small;
    std::string large;
    char* out = small.data();
    if (size > small.size()) {
        large.resize(size);
        out = large.data();
    }
    char* p = out;
    *p++ = '#';
    p = std::copy(tag.begin(), tag.end(), p);
    *p++ = ':';
    *p++ = ' ';
    std::copy(text.begin(), text.end(), p);
    write(std::string_view(out, size));
}

// The path of `name` in the cache folder, put together in `out` (no allocation); false when it
// does not fit, which no file system would take either.
bool CachePath(std::string_view name, std::array<char, 4096>& out) {
    const std::string& folder = UtilScript::CacheFolder();
    const bool slash = !folder.empty() && folder.back() != '/';
    const size_t size = folder.size() + (slash ? 1 : 0) + name.size();
    if (size + 1 > out.size()) return false;
    char* p = std::copy(folder.begin(), folder.end(), out.data());
    if (slash) *p++ = '/';
    p = std::copy(name.begin(), name.end(), p);
    *p = '\0';
    return true;
}

std::string& CacheFolderStorage() {
    static std::string folder;
    return folder;
}

}  // namespace

void UtilScript::Log(std::string_view tag, std::string_view text) {
    WithLine(tag, text, [](std::string_view line) { Debug::Log(line); });
}

void UtilScript::LogError(std::string_view tag, std::string_view text) {
    WithLine(tag, text, [](std::string_view line) { Debug::LogError(line); });
}

const std::string& UtilScript::CacheFolder() {
    std::string& folder = CacheFolderStorage();
    if (folder.empty())
        folder = (fs::path(Application::persistentDataPath()) / "CachedData").string();
    return folder;
}

void UtilScript::ResetCacheFolder() {
    CacheFolderStorage().clear();
}

bool UtilScript::IsSafeCacheName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool UtilScript::CacheCreate(std::string_view fileName, const std::vector<uint8_t>& data) {
    if (!IsSafeCacheName(fileName)) return false;
    // Written whole or not at all: a full disk never leaves a cut-short file that counts as
    // cached.
    return Files::WriteAtomic((fs::path(CacheFolder()) / std::string(fileName)).string(), data);
}

// The probes and the deletion run in the frame that sets up the cross-promotion, so they work
// on a path put together on the stack.
bool UtilScript::IsCached(std::string_view fileName) {
    if (!IsSafeCacheName(fileName)) return false;
    struct stat st {};
    if (::stat(CacheFolder().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::array<char, 4096> path;
    return CachePath(fileName, path) && ::stat(path.data(), &st) == 0;
}

void UtilScript::CacheDelete(std::string_view fileName) {
    if (!IsSafeCacheName(fileName)) return;
    std::array<char, 4096> path;
    if (!CachePath(fileName, path)) return;
    // Only plain files: a directory of the same name stays, and a link goes, not its target.
    struct stat st {};
    if (::lstat(path.data(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.data());
}

void UtilScript::ClearRAM() {
    Log("UtilScript", "Clearing RAM. Collecting Garbage, unloading unused assets");
    malloc_trim(0);
    Resources::UnloadUnusedAssets();
}

bool UtilScript::IsOverYPhone() {
    return static_cast<float>(Global::screenWidth) / static_cast<float>(Global::screenHeight) <
           Global::overYResolutionIncreaseRatio;
}

bool UtilScript::IsLowMemoryDevice() {
    int memory = SystemInfo::systemMemorySize();
    Log("UtilScript", "Device Memory: " + fmt::Int(memory));
    return memory <= Global::overYMaxMemoryLimit;
}

void UtilScript::SetQualityLevel(int i) {
    Log("UtilScript", "Current Quality Level: " + fmt::Int(QualitySettings::GetQualityLevel()) +
                          ", Setting to: " + fmt::Int(i));
    QualitySettings::SetQualityLevel(i, true);
}

std::string UtilScript::FormatAsDotted(int64_t text) {
    return fmt::Dotted(text);
}

float UtilScript::Remap(float value, float from1, float to1, float from2, float to2) {
    return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
}

void UtilScript::QuitGame() {
    Application::Quit();
}

void FixCultureRuntime::FixCulture() {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
}

}  // namespace vorx
