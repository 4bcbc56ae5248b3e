#include "engine/nav/nav_mesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/nav/mesh_state.h"
#include "engine/nav/nav_internal.h"

namespace vorx {
namespace nav_internal {

constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 256;
constexpr std::streamsize kMaxFileBytes = 64 << 20;

namespace {

// --- Detour's heap -----------------------------------------------------------------------------
//
// Detour keeps every navigation tile it builds in a block from its own heap (dtAlloc), and a
// falling building rebuilds a few tiles, freeing the old ones. Kept blocks are handed out in
// power-of-two sizes and go onto a free list of their size when freed, so rebuilding tiles in
// play takes no new memory once the first rebuilds have stocked the lists. Scratch memory
// (DT_ALLOC_TEMP) goes straight to malloc and back. Installed before main, so every block
// Detour ever frees came from here.

struct alignas(std::max_align_t) BlockHeader {
    uint32_t sizeClass;  // log2 of the block size, or kUnpooled
    uint32_t magic;
};
constexpr uint32_t kHeapMagic = 0x76d7a11c;
constexpr uint32_t kUnpooled = 0;
constexpr uint32_t kMinClass = 8;   // 256 bytes
constexpr uint32_t kMaxClass = 20;  // 1 MiB: larger blocks (the mesh itself) are not kept

struct FreeBlock {
    FreeBlock* next;
};

struct DetourHeap {
    std::mutex mutex;  // a mesh may load on a worker thread
    FreeBlock* free[kMaxClass + 1] = {};
    int64_t heapBlocks = 0;
};

DetourHeap& Heap() {
    static DetourHeap heap;
    return heap;
}

void* HeaderToUser(BlockHeader* h) {
    return h + 1;
}

void* DetourAlloc(size_t size, dtAllocHint hint) {
    const size_t total = size + sizeof(BlockHeader);
    uint32_t sizeClass = kMinClass;
    while (sizeClass <= kMaxClass && (size_t{1} << sizeClass) < total)
        ++sizeClass;
    DetourHeap& heap = Heap();
    if (hint != DT_ALLOC_PERM || sizeClass > kMaxClass) {
        auto* h = static_cast<BlockHeader*>(std::malloc(total));
        if (!h) return nullptr;
        *h = {kUnpooled, kHeapMagic};
        return HeaderToUser(h);
    }
    void* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(heap.mutex);
        if (FreeBlock* f = heap.free[sizeClass]) {
            heap.free[sizeClass] = f->next;
            block = f;
        } else {
            ++heap.heapBlocks;
        }
    }
    if (!block) block = std::malloc(size_t{1} << sizeClass);
    if (!block) return nullptr;
    auto* h = static_cast<BlockHeader*>(block);
    *h = {sizeClass, kHeapMagic};
    return HeaderToUser(h);
}

void DetourFree(void* ptr) {
    if (!ptr) return;
    BlockHeader* h = static_cast<BlockHeader*>(ptr) - 1;
    VORX_ASSERT(h->magic == kHeapMagic && "a Detour block from outside its heap");
    if (h->magic != kHeapMagic) {
        std::free(ptr);  // cannot happen: the heap is installed before Detour first allocates
        return;
    }
    if (h->sizeClass == kUnpooled || h->sizeClass > kMaxClass) {
        std::free(h);
        return;
    }
    const uint32_t sizeClass = h->sizeClass;
    auto* f = reinterpret_cast<FreeBlock*>(h);
    DetourHeap& heap = Heap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    f->next = heap.free[sizeClass];
    heap.free[sizeClass] = f;
}

[[maybe_unused]] const bool g_detourHeapInstalled = [] {
    dtAllocSetCustom(DetourAlloc, DetourFree);
    return true;
}();

// The tile cache holds at most this many obstacle requests and tiles waiting to be rebuilt; a
// batch of changes never asks for more, or the tile cache would silently skip tiles.
constexpr int kMaxRequests = 64;
constexpr int kMaxUpdateTiles = 64;
constexpr int kMaxTouchedTiles = 8;
// Detour's tile and polygon ids share 22 bits; the rest is the salt, which needs at least 10.
constexpr int kIdBits = 22;
constexpr int kQueryNodes = 4096;
// A layer is three grids of a byte per cell: heights, areas and neighbour connections.
constexpr int kLayerGrids = 3;

using nav_internal::Log2;
using nav_internal::NextPow2;

// Layers stacked on one tile of the grid: the arena has one; a few more would be bridges.
constexpr int kMaxLayers = 63;

/// The layer's box is its cell of the tile grid (to within a cell), with a finite height range;
/// its usable sub-region and height range are not inside out. Detour trusts all of these.
bool LayerBoundsMatch(const dtTileCacheLayerHeader& h, const NavBakeSettings& s) {
    const float tile = s.tileSize();
    const float expectMin[2] = {s.origin[0] + static_cast<float>(h.tx) * tile,
                                s.origin[2] + static_cast<float>(h.ty) * tile};
    const int axes[2] = {0, 2};
    for (int k = 0; k < 2; ++k) {
        const float lo = h.bmin[axes[k]], hi = h.bmax[axes[k]];
        if (!(std::fabs(lo - expectMin[k]) <= s.cellSize) ||
            !(std::fabs(hi - lo - tile) <= s.cellSize))
            return false;
    }
    constexpr float kMaxHeight = 1e4f;
    return h.bmin[1] >= -kMaxHeight && h.bmax[1] <= kMaxHeight && h.bmin[1] <= h.bmax[1] &&
           h.hmin <= h.hmax && h.minx <= h.maxx && h.maxx < h.width && h.miny <= h.maxy &&
           h.maxy < h.height;
}

/// Ground-plane bounds the tile cache gives an obstacle (a turned box is bounded loosely).
void ObstacleBounds(const NavObstacleDef& o, float* bmin, float* bmax) {
    float ex = o.halfExtents[0], ez = o.halfExtents[2];
    if (o.shape == NavObstacleShape::Oriented) ex = ez = 1.41f * std::max(ex, ez);
    bmin[0] = o.center[0] - ex;
    bmin[1] = o.center[1] - o.halfExtents[1];
    bmin[2] = o.center[2] - ez;
    bmax[0] = o.center[0] + ex;
    bmax[1] = o.center[1] + o.halfExtents[1];
    bmax[2] = o.center[2] + ez;
}

}  // namespace

/// Scratch memory for tile rebuilds: one buffer reused for every build, so a rebuild allocates
/// only the tile Detour keeps. A build that needs more borrows from the heap and the buffer grows
/// to fit before the next build.
class LinearAllocator final : public dtTileCacheAlloc {
public:
    explicit LinearAllocator(size_t capacity) {
        Reserve(capacity);
        m_borrowed.reserve(16);
    }
    ~LinearAllocator() override { ReleaseBorrowed(); }

    void reset() override {
        ReleaseBorrowed();
        if (m_requested > capacity()) Reserve(m_requested + m_requested / 4);
        m_top = 0;
        m_requested = 0;
    }
    /// While refusing, every allocation fails, so a tile build stops before it starts (the
    /// tile cache still does its bookkeeping of the tile as handled).
    void Refuse(bool refuse) { m_refusing = refuse; }

    void* alloc(const size_t size) override {
        if (m_refusing) return nullptr;
        const size_t aligned = (size + kAlign - 1) & ~(kAlign - 1);
        m_requested += aligned;
        if (m_top + aligned <= capacity()) {
            void* p = reinterpret_cast<unsigned char*>(m_buffer.data()) + m_top;
            m_top += aligned;
            return p;
        }
        void* p = std::malloc(size);
        if (p) m_borrowed.push_back(p);
        return p;
    }
    void free(void* /*ptr*/) override {}  // everything goes at the next reset

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    size_t capacity() const { return m_buffer.size() * sizeof(std::max_align_t); }
    void Reserve(size_t bytes) {
        m_buffer.resize((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    }
    void ReleaseBorrowed() {
        for (void* p : m_borrowed)
            std::free(p);
        m_borrowed.clear();
    }

    std::vector<std::max_align_t> m_buffer;
    size_t m_top = 0;
    size_t m_requested = 0;
    std::vector<void*> m_borrowed;  // heap blocks of a build that outgrew the buffer
    bool m_refusing = false;
};

/// Gives every rebuilt polygon the ground area and a non-zero flag (queries reject flag 0), and
/// tells the state which tile was built.
class MeshProcess final : public dtTileCacheMeshProcess {
public:
    explicit MeshProcess(MeshState& state) : m_state(state) {}
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                 unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            polyAreas[i] = kAreaGround;
            polyFlags[i] = kPolyFlagDrive;
        }
        m_state.TileBuilt(params->tileX, params->tileY, params->tileLayer);
    }

private:
    MeshState& m_state;
};

MeshState::MeshState() = default;

MeshState::~MeshState() {
    dtFreeNavMeshQuery(query);
    dtFreeTileCache(tileCache);  // before the allocator and mesh process it uses
    dtFreeNavMesh(navMesh);
}

bool MeshState::Init(NavData baked, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    data = std::move(baked);
    const NavBakeSettings& s = data.settings;
    if (data.tiles.empty()) return fail("nav mesh has no tiles");

    const int maxTiles = NextPow2(static_cast<int>(data.tiles.size()));
    if (Log2(maxTiles) + Log2(NextPow2(s.maxPolysPerTile)) > kIdBits)
        return fail("nav mesh tile and polygon counts exceed 22 id bits: re-bake it");

    navMesh = dtAllocNavMesh();
    tileCache = dtAllocTileCache();
    query = dtAllocNavMeshQuery();
    if (!navMesh || !tileCache || !query) return fail("out of memory");

    dtNavMeshParams mp;
    std::memset(&mp, 0, sizeof(mp));
    dtVcopy(mp.orig, s.origin);
    mp.tileWidth = s.tileSize();
    mp.tileHeight = s.tileSize();
    mp.maxTiles = maxTiles;
    mp.maxPolys = s.maxPolysPerTile;
    if (dtStatusFailed(navMesh->init(&mp))) return fail("cannot create the nav mesh");

    dtTileCacheParams tp;
    std::memset(&tp, 0, sizeof(tp));
    dtVcopy(tp.orig, s.origin);
    tp.cs = s.cellSize;
    tp.ch = s.cellHeight;
    tp.width = s.tileCells;
    tp.height = s.tileCells;
    tp.walkableHeight = s.agentHeight;
    tp.walkableRadius = s.agentRadius;
    tp.walkableClimb = s.agentClimb;
    tp.maxSimplificationError = s.maxSimplificationError;
    tp.maxTiles = maxTiles;
    tp.maxObstacles = s.maxObstacles;
    allocator = std::make_unique<LinearAllocator>(256 * 1024);
    meshProcess = std::make_unique<MeshProcess>(*this);
    if (dtStatusFailed(
            tileCache->init(&tp, allocator.get(), &StoredTileCompressor(), meshProcess.get())))
        return fail("cannot create the tile cache");

    // The layers go in unpacked (see StoredTileCompressor); the tile cache owns the copies.
    const int headerSize = dtAlign4(static_cast<int>(sizeof(dtTileCacheLayerHeader)));
    const int gridBytes = s.tileCells * s.tileCells * kLayerGrids;
    for (const auto& bytes : data.tiles) {
        if (static_cast<int>(bytes.size()) <= headerSize) return fail("nav mesh tile is damaged");
        dtTileCacheLayerHeader header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        if (header.magic != DT_TILECACHE_MAGIC || header.version != DT_TILECACHE_VERSION ||
            header.tx < 0 || header.tx >= s.tilesX || header.ty < 0 || header.ty >= s.tilesZ ||
            header.tlayer < 0 || header.tlayer > kMaxLayers || header.width != s.tileCells ||
            header.height != s.tileCells)
            return fail("nav mesh tile is damaged or from another platform: re-bake it");
        if (!LayerBoundsMatch(header, s))
            return fail("nav mesh tile has damaged bounds: re-bake it");
        auto* copy = static_cast<unsigned char*>(dtAlloc(headerSize + gridBytes, DT_ALLOC_PERM));
        if (!copy) return fail("out of memory");
        std::memcpy(copy, bytes.data(), static_cast<size_t>(headerSize));
        int unpacked = 0;
        if (dtStatusFailed(TileCompressor().decompress(bytes.data() + headerSize,
                                                       static_cast<int>(bytes.size()) - headerSize,
                                                       copy + headerSize, gridBytes, &unpacked)) ||
            unpacked != gridBytes) {
            dtFree(copy);
            return fail("nav mesh tile is damaged: re-bake it");
        }
        if (dtStatusFailed(tileCache->addTile(copy, headerSize + gridBytes,
                                              DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
            dtFree(copy);
            return fail("nav mesh tile is damaged or repeated");
        }
    }
    // The baked tiles are no longer needed in this form.
    data.tiles.clear();
    data.tiles.shrink_to_fit();
    tileStamp.assign(static_cast<size_t>(tileCache->getTileCount()), 0);

    slotOfBuilding.assign(data.buildingCount, -1);
    slots.resize(data.obstacles.size());
    std::vector<int> all;
    all.reserve(slots.size());
    for (size_t i = 0; i < data.obstacles.size(); ++i) {
        const NavObstacleDef& o = data.obstacles[i];
        int& slot = slotOfBuilding[static_cast<size_t>(o.building)];
        if (slot >= 0) return fail("nav mesh lists a building twice");
        slot = static_cast<int>(i);
        float bmin[3], bmax[3];
        ObstacleBounds(o, bmin, bmax);
        dtCompressedTileRef touched[kMaxTouchedTiles + 1];
        int n = 0;
        tileCache->queryTiles(bmin, bmax, touched, &n, kMaxTouchedTiles + 1);
        if (n > kMaxTouchedTiles) return fail("nav mesh obstacle spans more than 8 tiles");
        slots[i].touchedTiles = n;
        slots[i].wantPresent = true;
        all.push_back(static_cast<int>(i));
    }
    queue.reserve(slots.size());
    if (AddInBulk(all, true) > 0) return fail("nav mesh tile is damaged: re-bake it");
    for (const ObstacleSlot& slot : slots)
        if (!slot.present) return fail("nav mesh has more obstacles than the tile cache holds");

    KeepPristineTiles();

    if (dtStatusFailed(query->init(navMesh, kQueryNodes))) return fail("out of memory");
    filter = std::make_unique<dtQueryFilter>();
    filter->setIncludeFlags(kPolyFlagDrive);
    filter->setExcludeFlags(0);
    return true;
}

void MeshState::TileBuilt(int tx, int tz, int layer) {
    const dtCompressedTile* tile = tileCache->getTileAt(tx, tz, layer);
    if (!tile) return;
    const unsigned int index = tileCache->decodeTileIdTile(tileCache->getTileRef(tile));
    ++tileChanges;
    if (index < tileStamp.size()) tileStamp[index] = ++builds;
}

void MeshState::KeepPristineTiles() {
    pristine.assign(static_cast<size_t>(tileCache->getTileCount()), {});
    for (int i = 0; i < tileCache->getTileCount(); ++i) {
        const dtCompressedTile* layer = tileCache->getTile(i);
        if (!layer->header) continue;
        const dtMeshTile* tile =
            navMesh->getTileAt(layer->header->tx, layer->header->ty, layer->header->tlayer);
        if (tile && tile->header)
            pristine[static_cast<size_t>(i)].assign(tile->data, tile->data + tile->dataSize);
    }
    pristineBuilds = builds;
}

void MeshState::RestoreAll() {
    std::vector<int> back;
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].present) back.push_back(static_cast<int>(i));
    if (back.empty()) return;
    // The obstacles go back into the tile cache's books with its tile builds refused...
    allocator->Refuse(true);
    AddInBulk(back, false);
    allocator->Refuse(false);
    // ...and every tile changed since the copies were kept gets its copy back.
    int failed = 0;
    for (int i = 0; i < tileCache->getTileCount(); ++i) {
        const std::vector<unsigned char>& copy = pristine[static_cast<size_t>(i)];
        const dtCompressedTile* layer = tileCache->getTile(i);
        if (tileStamp[static_cast<size_t>(i)] <= pristineBuilds || !layer->header) continue;
        const dtTileCacheLayerHeader& h = *layer->header;
        ++tileChanges;
        if (dtTileRef old = navMesh->getTileRefAt(h.tx, h.ty, h.tlayer))
            navMesh->removeTile(old, nullptr, nullptr);
        if (copy.empty()) continue;  // buildings cover the whole tile: nothing to drive on
        auto* data =
            static_cast<unsigned char*>(dtAlloc(static_cast<int>(copy.size()), DT_ALLOC_PERM));
        if (!data) {
            ++failed;
            continue;
        }
        std::memcpy(data, copy.data(), copy.size());
        if (dtStatusFailed(navMesh->addTile(data, static_cast<int>(copy.size()), DT_TILE_FREE_DATA,
                                            0, nullptr))) {
            dtFree(data);
            ++failed;
        }
    }
    pristineBuilds = builds;
    if (failed > 0)
        Debug::LogError("NavMesh: some tiles could not be put back; paths may cross buildings");
}

void MeshState::Queue(int slot) {
    ObstacleSlot& o = slots[static_cast<size_t>(slot)];
    if (o.queued) return;
    o.queued = true;
    queue.push_back(slot);
}

namespace {

dtStatus AddObstacle(dtTileCache& tc, const NavObstacleDef& o, dtObstacleRef* ref) {
    if (o.shape == NavObstacleShape::Aligned) {
        float bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k) {
            bmin[k] = o.center[k] - o.halfExtents[k];
            bmax[k] = o.center[k] + o.halfExtents[k];
        }
        return tc.addBoxObstacle(bmin, bmax, ref);
    }
    return tc.addBoxObstacle(o.center, o.halfExtents, o.yawRadians, ref);
}

}  // namespace

bool MeshState::SubmitBatch() {
    int tiles = 0, requests = 0;
    while (queueHead < queue.size()) {
        ObstacleSlot& o = slots[static_cast<size_t>(queue[queueHead])];
        if (o.wantPresent == o.present) {
            o.queued = false;
            ++queueHead;
            continue;
        }
        if (requests > 0 &&
            (tiles + o.touchedTiles > kMaxUpdateTiles || requests + 1 > kMaxRequests))
            break;
        const NavObstacleDef& def = data.obstacles[static_cast<size_t>(queue[queueHead])];
        dtStatus status =
            o.wantPresent ? AddObstacle(*tileCache, def, &o.ref) : tileCache->removeObstacle(o.ref);
        if (dtStatusFailed(status))
            Debug::LogError("NavMesh: cannot change the obstacle of building " +
                            std::to_string(def.building));
        else
            o.present = o.wantPresent;
        o.queued = false;
        ++queueHead;
        tiles += o.touchedTiles;
        ++requests;
    }
    if (queueHead == queue.size()) {
        queue.clear();  // keeps its capacity: one entry per obstacle at most
        queueHead = 0;
    }
    return requests > 0;
}

int MeshState::AddInBulk(const std::vector<int>& add, bool buildEveryTile) {
    // The tile cache takes requests only while no tile waits to be rebuilt, so obstacles go in
    // by request-sized chunks, each drained before the next.
    int64_t marker = builds;
    for (size_t i = 0; i < add.size();) {
        marker = builds;  // tiles built from the last chunk's drain on see every obstacle
        for (int n = 0; n < kMaxRequests && i < add.size(); ++n, ++i) {
            ObstacleSlot& o = slots[static_cast<size_t>(add[i])];
            if (dtStatusSucceed(
                    AddObstacle(*tileCache, data.obstacles[static_cast<size_t>(add[i])], &o.ref)))
                o.present = true;
        }
        bool upToDate = false;
        // Each call rebuilds one tile of a list that only shrinks; the guard is for a damaged
        // cache.
        for (int guard = 0; !upToDate && guard <= kMaxUpdateTiles + 1; ++guard)
            tileCache->update(0, navMesh, &upToDate);
    }
    // Tiles the tile cache skipped (its update list is short) or built before the last chunk.
    int failed = 0;
    auto rebuild = [&](dtCompressedTileRef ref) {
        const unsigned int index = tileCache->decodeTileIdTile(ref);
        if (index < tileStamp.size() && tileStamp[index] > marker) return;
        if (dtStatusFailed(tileCache->buildNavMeshTile(ref, navMesh))) ++failed;
    };
    if (buildEveryTile) {
        for (int i = 0; i < tileCache->getTileCount(); ++i) {
            const dtCompressedTile* tile = tileCache->getTile(i);
            if (tile->header) rebuild(tileCache->getTileRef(tile));
        }
        return failed;
    }
    for (int slot : add) {
        float bmin[3], bmax[3];
        ObstacleBounds(data.obstacles[static_cast<size_t>(slot)], bmin, bmax);
        dtCompressedTileRef touched[kMaxTouchedTiles];
        int n = 0;
        tileCache->queryTiles(bmin, bmax, touched, &n, kMaxTouchedTiles);
        for (int k = 0; k < n; ++k)
            rebuild(touched[k]);
    }
    return failed;
}

unsigned int MeshState::NearestPoly(Vec3 p, float extent, float* nearest) const {
    const float center[3] = {p.x, 0.0f, p.z};
    const float half[3] = {extent, data.settings.agentHeight, extent};
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(center, half, filter.get(), &ref, nearest))) return 0;
    return ref;
}

bool MeshState::FlatGround(unsigned int ref) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!ref || dtStatusFailed(navMesh->getTileAndPolyByRef(ref, &tile, &poly))) return false;
    // Only polygons the search itself would look at (its filter's test).
    if (poly->getType() != DT_POLYTYPE_GROUND || (poly->flags & filter->getIncludeFlags()) == 0 ||
        (poly->flags & filter->getExcludeFlags()) != 0)
        return false;
    // The baked ground stands a voxel above y = 0. Heights inside the polygon are blends of its
    // vertices', so they stay this close too (the margin dwarfs any rounding), and the search
    // box, agentHeight up and down, holds the polygon.
    const float limit = 0.75f * tile->header->walkableClimb;
    if (!(data.settings.agentHeight > limit)) return false;
    auto flat = [&](const float* v) { return std::fabs(v[1]) <= limit; };
    for (int i = 0; i < poly->vertCount; ++i)
        if (!flat(&tile->verts[poly->verts[i] * 3])) return false;
    const dtPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
    for (int i = 0; i < detail.vertCount; ++i)
        if (!flat(&tile->detailVerts[(detail.vertBase + i) * 3])) return false;
    return true;
}

bool MeshState::UnderPoint(unsigned int ref, Vec3 p) const {
    // Near the origin a point and a different nearest point could be so close that their
    // squared distance rounds to 0; away from it they cannot, so a zero distance means the
    // very same x and z.
    constexpr float kMinCoordinate = 1e-6f;
    if (!(std::fabs(p.x) >= kMinCoordinate) || !(std::fabs(p.z) >= kMinCoordinate)) return false;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!ref || dtStatusFailed(navMesh->getTileAndPolyByRef(ref, &tile, &poly))) return false;
    // The test the search makes to tell a point over a polygon; the ground's height there is
    // then within the climbing height of the point, which the search scores as no distance.
    const float center[3] = {p.x, 0.0f, p.z};
    float verts[DT_VERTS_PER_POLYGON * 3];
    const int n = poly->vertCount;
    for (int i = 0; i < n; ++i)
        dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    return dtPointInPolygon(center, verts, n);
}

unsigned int MeshState::FlatPolyUnder(unsigned int ref, Vec3 p) const {
    if (UnderPoint(ref, p)) return ref;
    // A point that moved on has mostly moved onto a neighbour.
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!ref || dtStatusFailed(navMesh->getTileAndPolyByRef(ref, &tile, &poly))) return 0;
    for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next) {
        const dtPolyRef next = tile->links[i].ref;
        if (FlatGround(next) && UnderPoint(next, p)) return next;
    }
    return 0;
}

int64_t DetourHeapBlocks() {
    DetourHeap& heap = Heap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    return heap.heapBlocks;
}

}  // namespace nav_internal

using nav_internal::kMaxCorners;
using nav_internal::kMaxFileBytes;
using nav_internal::kMaxPathPolys;
using nav_internal::MeshState;

NavMesh::NavMesh(std::unique_ptr<MeshState> state) : m_state(std::move(state)) {}
NavMesh::~NavMesh() = default;

std::unique_ptr<NavMesh> NavMesh::FromBytes(std::span<const uint8_t> bytes, std::string* error) {
    std::string problem;
    std::optional<NavData> data = ReadNavData(bytes, &problem);
    auto state = std::make_unique<MeshState>();
    if (data && state->Init(std::move(*data), &problem))
        return std::unique_ptr<NavMesh>(new NavMesh(std::move(state)));
    if (error) *error = problem;
    return nullptr;
}

std::unique_ptr<NavMesh> NavMesh::Load(const std::string& path, std::string* error) {
    std::string problem;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (file) {
        file.seekg(0, std::ios::end);
        const std::streamsize size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size > 0 && size <= kMaxFileBytes) {
            bytes.resize(static_cast<size_t>(size));
            file.read(reinterpret_cast<char*>(bytes.data()), size);
        }
    }
    std::unique_ptr<NavMesh> mesh;
    if (!file || bytes.empty())
        problem = "cannot read the file (run navbake to make it)";
    else
        mesh = FromBytes(bytes, &problem);
    if (mesh) return mesh;
    problem = path + ": " + problem;
    Debug::LogError("NavMesh: " + problem);
    if (error) *error = problem;
    return nullptr;
}

bool NavMesh::RemoveObstacle(int buildingIndex) {
    MeshState& s = *m_state;
    if (buildingIndex < 0 || static_cast<size_t>(buildingIndex) >= s.slotOfBuilding.size())
        return false;
    const int slot = s.slotOfBuilding[static_cast<size_t>(buildingIndex)];
    if (slot < 0 || !s.slots[static_cast<size_t>(slot)].wantPresent) return false;
    s.slots[static_cast<size_t>(slot)].wantPresent = false;
    ++s.removed;
    s.Queue(slot);
    return true;
}

bool NavMesh::HasObstacle(int buildingIndex) const {
    const MeshState& s = *m_state;
    if (buildingIndex < 0 || static_cast<size_t>(buildingIndex) >= s.slotOfBuilding.size())
        return false;
    const int slot = s.slotOfBuilding[static_cast<size_t>(buildingIndex)];
    return slot >= 0 && s.slots[static_cast<size_t>(slot)].wantPresent;
}

void NavMesh::RestoreObstacles() {
    MeshState& s = *m_state;
    // Queued removals that never reached the tile cache are dropped; a batch under way finishes.
    for (nav_internal::ObstacleSlot& o : s.slots)
        o.wantPresent = true;
    Flush();
    s.removed = 0;
    s.RestoreAll();
}

bool NavMesh::Update(int maxTileBuilds) {
    MeshState& s = *m_state;
    for (int calls = 0;;) {
        if (!s.batchInFlight) {
            if (!s.SubmitBatch()) return true;
            s.batchInFlight = true;
        }
        if (calls >= maxTileBuilds) return false;
        ++calls;  // each update() rebuilds at most one tile
        bool upToDate = false;
        if (dtStatusFailed(s.tileCache->update(0, s.navMesh, &upToDate)))
            Debug::LogError("NavMesh: a tile could not be rebuilt; paths may cross buildings");
        if (upToDate) s.batchInFlight = false;
    }
}

void NavMesh::Flush() {
    while (!Update(INT_MAX)) {
    }
}

bool NavMesh::upToDate() const {
    return !m_state->batchInFlight && m_state->queueHead == m_state->queue.size();
}

int NavMesh::obstacleCount() const {
    return static_cast<int>(m_state->slots.size());
}
int NavMesh::removedObstacleCount() const {
    return m_state->removed;
}
int64_t NavMesh::tileBuildCount() const {
    return m_state->builds;
}
const NavBakeSettings& NavMesh::settings() const {
    return m_state->data.settings;
}
int NavMesh::buildingCount() const {
    return static_cast<int>(m_state->data.buildingCount);
}

bool NavMesh::SamplePosition(Vec3 point, float maxDistance, Vec3* hit) const {
    if (!(maxDistance >= 0) || !std::isfinite(point.x) || !std::isfinite(point.z)) return false;
    float nearest[3];
    if (!m_state->NearestPoly(point, maxDistance, nearest)) return false;
    const Vec3 p{nearest[0], 0.0f, nearest[2]};
    if (Vec2::Distance({p.x, p.z}, {point.x, point.z}) > maxDistance) return false;
    if (hit) *hit = p;
    return true;
}

NavMeshPathStatus NavMesh::CalculatePath(Vec3 from, Vec3 to, std::vector<Vec3>& corners,
                                         float snapDistance) const {
    corners.clear();
    const MeshState& s = *m_state;
    float start[3], end[3];
    const dtPolyRef startRef = s.NearestPoly(from, snapDistance, start);
    const dtPolyRef endRef = s.NearestPoly(to, snapDistance, end);
    if (!startRef || !endRef) return NavMeshPathStatus::PathInvalid;
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    const dtStatus status = s.query->findPath(startRef, endRef, start, end, s.filter.get(), path,
                                              &count, kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return NavMeshPathStatus::PathInvalid;
    const bool partial = path[count - 1] != endRef;
    if (partial) s.query->closestPointOnPoly(path[count - 1], end, end, nullptr);
    float straight[kMaxCorners * 3];
    int n = 0;
    s.query->findStraightPath(start, end, path, count, straight, nullptr, nullptr, &n, kMaxCorners);
    for (int i = 0; i < n; ++i)
        corners.push_back({straight[i * 3], 0.0f, straight[i * 3 + 2]});
    return partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

}  // namespace vorx
