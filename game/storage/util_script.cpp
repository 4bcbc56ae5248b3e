#include "game/storage/util_script.h"

#include <malloc.h>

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

std::string Line(std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size() + 3);
    line += '#';
    line += tag;
    line += ": ";
    line += text;
    return line;
}

std::string& CacheFolderStorage() {
    static std::string folder;
    return folder;
}

}  // namespace

void UtilScript::Log(std::string_view tag, std::string_view text) {
    Debug::Log(Line(tag, text));
}

void UtilScript::LogError(std::string_view tag, std::string_view text) {
    Debug::LogError(Line(tag, text));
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

bool UtilScript::IsCached(std::string_view fileName) {
    if (!IsSafeCacheName(fileName)) return false;
    std::error_code ec;
    fs::path folder = CacheFolder();
    if (!fs::is_directory(folder, ec)) return false;
    return fs::exists(folder / std::string(fileName), ec) && !ec;
}

void UtilScript::CacheDelete(std::string_view fileName) {
    if (!IsSafeCacheName(fileName)) return;
    std::error_code ec;
    fs::path file = fs::path(CacheFolder()) / std::string(fileName);
    // Only plain files: a directory of the same name stays.
    if (fs::is_regular_file(fs::symlink_status(file, ec))) fs::remove(file, ec);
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
