/*
 * Finds the folder that holds the game's own files and derives the paths inside it. FindGameData()
 * collects candidate folders in order and stops at the first that holds the marker file, recording
 * each one it looks in. The path helpers build on GameDataFolder(), which repeats that search, so
 * a changed environment variable shows in the next call. Nothing is cached here.
 */
#include "scene/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vorx {

namespace fs = std::filesystem;

namespace {

// The file whose presence marks a data folder: nothing can be played without it.
constexpr const char* kMarker = "arena.json";

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool HoldsGameData(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / kMarker, ec);
}

}  // namespace

GameDataLocation FindGameData() {
    GameDataLocation where;
    if (const char* env = std::getenv(kGameDataEnv); env && *env) {
        where.fromEnvironment = true;
        where.tried.push_back(env);
        // A folder named by the environment that lacks the marker leaves `folder` empty; there is
        // no fallback to the other places.
        if (HoldsGameData(env)) where.folder = env;
        return where;
    }
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the source tree's folder is the only candidate left.
    if (!ec) {
        const fs::path bin = exe.parent_path();
        // An unpacked folder with the binary and its data side by side, then an installed
        // prefix (<prefix>/bin/vorx with <prefix>/share/vorx).
        candidates.push_back(bin / "data");
        candidates.push_back((bin / VORX_INSTALL_DATA_FROM_BIN).lexically_normal());
    }
    candidates.emplace_back(VORX_DATA_SOURCE_DIR);
    for (const fs::path& candidate : candidates) {
        where.tried.push_back(candidate.string());
        if (HoldsGameData(candidate)) {
            where.folder = candidate.string();
            break;
        }
    }
    return where;
}

std::string GameDataFolder() {
    GameDataLocation where = FindGameData();
    if (!where.folder.empty()) return where.folder;
    // `tried` ends with the environment's folder or the source tree's, so a failed load still gets
    // a path to report.
    return where.tried.empty() ? std::string(VORX_DATA_SOURCE_DIR) : where.tried.back();
}

std::string DefaultArenaPath() {
    return (fs::path(GameDataFolder()) / kMarker).string();
}

std::string DefaultNavMeshPath() {
    return (fs::path(GameDataFolder()) / "arena.nav").string();
}

std::string DefaultSoundsFolder() {
    return (fs::path(GameDataFolder()) / "sounds").string();
}

std::string DescribeMissingGameData(const GameDataLocation& where) {
    if (where.fromEnvironment && !where.tried.empty())
        return std::string("the game's data is missing: no ") + kMarker + " in " +
               where.tried.front() + " (named by " + kGameDataEnv +
               "; unset it or point it at the folder that holds " + kMarker + ")";
    std::string places;
    for (size_t i = 0; i < where.tried.size(); ++i) {
        // Three places read "a, b or c": i = 1 adds a comma, i = 2 is the last and adds "or".
        if (i > 0) places += i + 1 == where.tried.size() ? " or " : ", ";
        places += where.tried[i];
    }
    return std::string("the game's data is missing: no ") + kMarker + " in " + places +
           " (reinstall the game, or set " + kGameDataEnv + " to the folder that holds it)";
}

}  // namespace vorx
