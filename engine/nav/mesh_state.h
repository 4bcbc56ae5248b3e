#pragma once
// Private to engine/nav: the state behind NavMesh, shared with the crowd in nav_system.cpp.
// Detour classes are only named here; their headers stay in the .cpp files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_data.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;
class dtTileCache;

namespace vorx::nav_internal {

class LinearAllocator;
class MeshProcess;

/// One building's obstacle and where its change stands.
struct ObstacleSlot {
    unsigned int ref = 0;      // tile cache obstacle id while present
    bool present = false;      // what the tile cache holds
    bool wantPresent = false;  // what was asked for
    bool queued = false;       // waiting in MeshState::queue
    int touchedTiles = 0;      // tiles its box reaches (1..8)
};

class MeshState {
public:
    MeshState();
    ~MeshState();
    MeshState(const MeshState&) = delete;
    MeshState& operator=(const MeshState&) = delete;

    /// Builds the mesh from baked data with every obstacle in; false (and `error`) on failure.
    bool Init(NavData data, std::string* error);

    /// Queues a change of obstacle `slot` (already flagged in wantPresent).
    void Queue(int slot);
    /// Sends the next batch of queued changes to the tile cache; false when none is queued.
    bool SubmitBatch();
    /// Adds the obstacles in `slots` and rebuilds every tile they touch (or every tile), in one
    /// sweep; returns how many tile builds failed.
    int AddInBulk(const std::vector<int>& slots, bool buildEveryTile);
    /// Called by the mesh process for each tile built.
    void TileBuilt(int tx, int tz, int layer);
    /// Keeps a copy of every built tile as it stands (all obstacles in; empty where buildings
    /// cover the whole tile): what RestoreAll puts back.
    void KeepPristineTiles();
    /// Puts every obstacle back. Their tiles are not rebuilt: each tile built since the copies
    /// were kept gets its copy back, which is what rebuilding it would give.
    void RestoreAll();

    /// Nearest polygon to `p` within `extent` horizontally; 0 when none.
    unsigned int NearestPoly(Vec3 p, float extent, float* nearest) const;
    /// True when polygon `ref` is ground whose every point lies well within the climbing height
    /// of y = 0 (the arena's streets), so that UnderPoint can vouch for it.
    bool FlatGround(unsigned int ref) const;
    /// For a FlatGround polygon `ref`: true when it lies under `p`. NearestPoly(p, extent >= 0)
    /// then answers p's own ground point, its x and z exactly: nothing can be nearer than a
    /// polygon right under the point. Which polygon, and the height, still need the search.
    bool UnderPoint(unsigned int ref, Vec3 p) const;
    /// The FlatGround polygon `ref`, or a FlatGround neighbour of it, that lies under `p`; 0 when
    /// neither does.
    unsigned int FlatPolyUnder(unsigned int ref, Vec3 p) const;
    /// True while a polygon ref taken when tileChanges was `takenAt` either names the same
    /// polygon or is no longer valid: a tile's salt (at least 10 bits, see Init) turns over only
    /// after 1023 rebuilds.
    bool RefStillSure(int64_t takenAt) const { return tileChanges - takenAt < kRefLifetime; }

    NavData data;
    dtNavMesh* navMesh = nullptr;
    dtTileCache* tileCache = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::unique_ptr<dtQueryFilter> filter;
    std::unique_ptr<LinearAllocator> allocator;
    std::unique_ptr<MeshProcess> meshProcess;

    std::vector<ObstacleSlot> slots;
    std::vector<int> slotOfBuilding;  // -1 for buildings without an obstacle
    std::vector<int> queue;           // slots with a change to send, oldest first from queueHead
    size_t queueHead = 0;
    bool batchInFlight = false;  // sent to the tile cache, tiles still being rebuilt
    int removed = 0;

    static constexpr int64_t kRefLifetime = 1000;
    int64_t tileChanges = 0;         // tiles built or put back: each one changes its tile's salt
    std::vector<int64_t> tileStamp;  // per compressed tile: the build count when it was last built
    int64_t builds = 0;
    std::vector<std::vector<unsigned char>> pristine;  // per compressed tile: its built tile
    int64_t pristineBuilds = 0;  // tiles with a later stamp differ from their copies
};

}  // namespace vorx::nav_internal
