#pragma once
// The arena's nav mesh: the drivable ground as a tile cache whose obstacles are the city's
// buildings, loaded from the file tools/navbake bakes (engine/nav/nav_data.h).
//
// Load it once per process and keep it across scene reloads; NavSystem drives agents over it.
// A building that falls takes its obstacle out (RemoveObstacle): the tiles it touched are rebuilt
// a few at a time by Update, which NavSystem calls every fixed step, so paths open up as the city
// is destroyed. RestoreObstacles puts the whole city back for the next match.
//
// Heights are ignored throughout: the mesh is the flat ground, and points are matched by their
// ground-plane position (x, z); returned points have y = 0.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_data.h"

namespace vorx {

namespace nav_internal {
class MeshState;
}

/// How much of a requested path could be found.
enum class NavMeshPathStatus : uint8_t {
    PathComplete,  ///< The path reaches the (snapped) destination.
    PathPartial,   ///< The destination is cut off; the path ends as close to it as the mesh allows.
    PathInvalid,   ///< No path: a point is not near the mesh.
};

class NavMesh {
public:
    /// Tile rebuilds that Update may do in one call by default (each about 0.05 ms).
    static constexpr int kDefaultTileBuildsPerUpdate = 4;

    /// Reads a baked file and builds the runtime mesh with every obstacle in place (a few tens of
    /// milliseconds). On failure returns null and one line in `error` (if not null).
    static std::unique_ptr<NavMesh> Load(const std::string& path, std::string* error = nullptr);
    /// The same from a file image in memory.
    static std::unique_ptr<NavMesh> FromBytes(std::span<const uint8_t> bytes,
                                              std::string* error = nullptr);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // --- Obstacles -----------------------------------------------------------------------------
    /// Takes out the obstacle of building `buildingIndex` (its index in the arena's building
    /// list). The change is queued; Update applies it. False when the building has no obstacle
    /// or it is already out.
    bool RemoveObstacle(int buildingIndex);
    /// True while the building's obstacle is in (or queued to stay in) the mesh.
    bool HasObstacle(int buildingIndex) const;
    /// Puts every removed obstacle back and rebuilds the affected tiles at once (between
    /// matches: a scene reload rebuilds the whole city).
    void RestoreObstacles();
    /// Applies queued obstacle changes, rebuilding at most `maxTileBuilds` tiles. True when
    /// nothing is left to do. Never allocates beyond the tile data Detour keeps.
    bool Update(int maxTileBuilds = kDefaultTileBuildsPerUpdate);
    /// Applies every queued change now.
    void Flush();
    /// True when no obstacle change waits to be applied.
    bool upToDate() const;
    /// Obstacles the mesh was baked with (one per "dest" building).
    int obstacleCount() const;
    /// Obstacles currently taken out (or queued to be).
    int removedObstacleCount() const;
    /// Tiles rebuilt since loading (diagnostics and benchmarks).
    int64_t tileBuildCount() const;

    // --- Queries -------------------------------------------------------------------------------
    /// The point of the mesh nearest to `point` within `maxDistance` (ground plane); false when
    /// the mesh has none that close.
    bool SamplePosition(Vec3 point, float maxDistance, Vec3* hit) const;
    /// Shortest path between the mesh points nearest to `from` and `to` (each within
    /// `snapDistance`); writes its corners, start and end included, into `corners` (cleared).
    NavMeshPathStatus CalculatePath(Vec3 from, Vec3 to, std::vector<Vec3>& corners,
                                    float snapDistance = 2.0f) const;

    /// The settings the mesh was baked with (agent radius, cell size, tile grid).
    const NavBakeSettings& settings() const;
    /// Buildings in the arena the mesh was baked from (a check against the arena loaded).
    int buildingCount() const;

    /// The state behind the mesh (engine/nav internals only).
    nav_internal::MeshState& state() { return *m_state; }

private:
    explicit NavMesh(std::unique_ptr<nav_internal::MeshState> state);
    std::unique_ptr<nav_internal::MeshState> m_state;
};

}  // namespace vorx
