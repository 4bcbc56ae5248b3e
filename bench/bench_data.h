#pragma once
// The committed arena and its baked nav mesh, read once per benchmark process.

#include <memory>
#include <string>

#include "engine/nav/nav_mesh.h"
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

}  // namespace vorx::bench
