#pragma once
// The committed arena and its baked nav mesh, read once per benchmark process, and the
// benchmarks' own data folder.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/core/application.h"
#include "engine/nav/nav_mesh.h"
#include "game/storage/util_script.h"
#include "scene/arena_data.h"

namespace vorx::bench {

inline constexpr const char* kArenaFile = VORX_DATA_SOURCE_DIR "/arena.json";
inline constexpr const char* kNavMeshFile = VORX_DATA_SOURCE_DIR "/arena.nav";

struct ArenaFiles {
    ArenaData arena;
    std::unique_ptr<NavMesh> mesh;
};

/// The data files, loaded on first use; nullptr when either is missing or empty.
inline ArenaFiles* SharedArenaFiles() {
    static ArenaFiles* files = [] {
        auto* f = new ArenaFiles;  // kept for the whole run
        if (auto arena = LoadArena(kArenaFile, nullptr)) f->arena = std::move(*arena);
        f->mesh = NavMesh::Load(kNavMeshFile, nullptr);
        return f;
    }();
    const bool usable =
        files->mesh && !files->arena.buildings.empty() && !files->arena.spawnPoints.empty();
    return usable ? files : nullptr;
}

/// A data folder of the benchmarks' own, emptied before each match so every run starts from
/// the same fresh profile (and the user's profile is never touched).
class BenchDataDir {
public:
    BenchDataDir() {
        m_path =
            (std::filesystem::temp_directory_path() / ("vorx-bench-" + std::to_string(getpid())))
                .string();
        Reset();
    }
    ~BenchDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    void Reset() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        std::filesystem::create_directories(m_path, ec);
        Application::SetPersistentDataPath(m_path);
        UtilScript::ResetCacheFolder();
    }

private:
    std::string m_path;
};

inline BenchDataDir& DataDir() {
    static BenchDataDir dir;
    return dir;
}

}  // namespace vorx::bench
