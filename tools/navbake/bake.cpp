#include "tools/navbake/bake.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include "engine/nav/nav_internal.h"

namespace navbake {
namespace {

using vorx::NavData;
using vorx::NavObstacleDef;
using vorx::NavObstacleShape;

// Detour's tile and polygon ids share 22 bits; the rest is the salt, which needs at least 10.
constexpr int kIdBits = 22;
// Tile cache slots kept free beyond one per building, so a building can be put back while the
// removal of another is still being processed.
constexpr int kSpareObstacles = 64;
// A tile cache obstacle may touch at most this many tiles (DT_MAX_TOUCHED_TILES).
constexpr int kMaxTouchedTiles = 8;

/// Recast only reports through an overridden log; problems go to stderr with a prefix.
class BakeContext final : public rcContext {
public:
    BakeContext() : rcContext(true) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        std::fprintf(stderr, "navbake: recast: %.*s\n", len, msg);
    }
};

struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct LayerSetDeleter {
    void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

using vorx::nav_internal::Log2;
using vorx::nav_internal::NextPow2;

/// Builds the compressed layers of tile (tx, tz) and appends them to `out`.
bool BakeTile(BakeContext& ctx, const vorx::ArenaData& arena, const vorx::NavBakeSettings& s,
              const rcConfig& base, int tx, int tz, std::vector<std::vector<uint8_t>>& out,
              std::string* error) {
    rcConfig cfg = base;
    const float ts = s.tileSize();
    cfg.bmin[0] = s.origin[0] + static_cast<float>(tx) * ts;
    cfg.bmin[1] = s.origin[1];
    cfg.bmin[2] = s.origin[2] + static_cast<float>(tz) * ts;
    cfg.bmax[0] = cfg.bmin[0] + ts;
    cfg.bmax[1] = base.bmax[1];
    cfg.bmax[2] = cfg.bmin[2] + ts;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] -= border;
    cfg.bmin[2] -= border;
    cfg.bmax[0] += border;
    cfg.bmax[2] += border;

    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch)) {
        if (error) *error = "cannot allocate a heightfield";
        return false;
    }
    // The drivable ground: the bounds rectangle at height 0, wound so its normal points up.
    const vorx::ArenaBounds& b = arena.bounds;
    const float verts[] = {b.minX, 0, b.minZ, b.minX, 0, b.maxZ,
                           b.maxX, 0, b.maxZ, b.maxX, 0, b.minZ};
    const int tris[] = {0, 1, 2, 0, 2, 3};
    unsigned char areas[2] = {0, 0};
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, 4, tris, 2, areas);
    if (!rcRasterizeTriangles(&ctx, verts, 4, tris, areas, 2, *solid, cfg.walkableClimb)) {
        if (error) *error = "cannot rasterise the ground";
        return false;
    }
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        if (error) *error = "cannot build a compact heightfield";
        return false;
    }
    // Keeps the agent's centre a radius away from the edge of the ground (the outer walls).
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
        if (error) *error = "cannot erode the ground";
        return false;
    }
    std::unique_ptr<rcHeightfieldLayerSet, LayerSetDeleter> lset(rcAllocHeightfieldLayerSet());
    if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset)) {
        if (error) *error = "cannot build heightfield layers";
        return false;
    }
    for (int i = 0; i < lset->nlayers; ++i) {
        const rcHeightfieldLayer& layer = lset->layers[i];
        dtTileCacheLayerHeader header;
        std::memset(&header, 0, sizeof(header));  // padding bytes end up in the file
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        header.ty = tz;
        header.tlayer = i;
        dtVcopy(header.bmin, layer.bmin);
        dtVcopy(header.bmax, layer.bmax);
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        unsigned char* data = nullptr;
        int size = 0;
        if (dtStatusFailed(dtBuildTileCacheLayer(&vorx::nav_internal::TileCompressor(), &header,
                                                 layer.heights, layer.areas, layer.cons, &data,
                                                 &size))) {
            if (error) *error = "cannot compress a tile layer";
            return false;
        }
        out.emplace_back(data, data + size);
        dtFree(data);
    }
    return true;
}

/// The obstacle of a "dest" building: its footprint grown by the agent radius. Quarter-turn yaws
/// fold into an axis-aligned box, whose bounds are exact (a turned box is bounded loosely by
/// the tile cache and may touch more tiles).
NavObstacleDef ObstacleOf(const vorx::BuildingDef& building, int index, float radius,
                          float cellSize) {
    NavObstacleDef o;
    o.building = index;
    float yaw = std::fmod(building.yaw, 360.0f);
    if (yaw < 0) yaw += 360.0f;
    const float quarter = yaw / 90.0f;
    const float nearest = std::round(quarter);
    float hx = building.size.x * 0.5f, hz = building.size.z * 0.5f;
    if (std::fabs(quarter - nearest) < 1e-4f) {
        if (static_cast<int>(nearest) % 2 == 1) std::swap(hx, hz);
        o.shape = NavObstacleShape::Aligned;
    } else {
        o.shape = NavObstacleShape::Oriented;
        // Detour turns a box about +y the way a world yaw turns a building.
        o.yawRadians = yaw * std::numbers::pi_v<float> / 180.0f;
        // A turned box covers the cells whose centres it holds, which leaves its corners open by
        // up to half a cell: grow it by that much.
        radius += 0.25f * cellSize;
    }
    // From below the ground up to the roof, so the ground cells under it are always covered.
    const float top = std::max(building.size.y, 1.0f);
    o.center[0] = building.position.x;
    o.center[1] = (top - 1.0f) * 0.5f;
    o.center[2] = building.position.z;
    o.halfExtents[0] = hx + radius;
    o.halfExtents[1] = (top + 1.0f) * 0.5f;
    o.halfExtents[2] = hz + radius;
    return o;
}

/// Tiles the tile cache will consider the obstacle to touch (its query bounds on the grid).
int TouchedTiles(const NavObstacleDef& o, const vorx::NavBakeSettings& s) {
    float ex = o.halfExtents[0], ez = o.halfExtents[2];
    if (o.shape == NavObstacleShape::Oriented) ex = ez = 1.41f * std::max(ex, ez);
    const float ts = s.tileSize();
    const int x0 = static_cast<int>(std::floor((o.center[0] - ex - s.origin[0]) / ts));
    const int x1 = static_cast<int>(std::floor((o.center[0] + ex - s.origin[0]) / ts));
    const int z0 = static_cast<int>(std::floor((o.center[2] - ez - s.origin[2]) / ts));
    const int z1 = static_cast<int>(std::floor((o.center[2] + ez - s.origin[2]) / ts));
    return (x1 - x0 + 1) * (z1 - z0 + 1);
}

}  // namespace

std::optional<NavData> Bake(const vorx::ArenaData& arena, const BakeOptions& options,
                            std::string* error) {
    const vorx::ArenaBounds& b = arena.bounds;
    if (!(b.maxX > b.minX && b.maxZ > b.minZ) || options.cellSize <= 0 || options.cellHeight <= 0 ||
        options.tileCells < 8 || options.tileCells > 200) {
        if (error) *error = "invalid bounds or bake options";
        return std::nullopt;
    }
    NavData data;
    data.buildingCount = static_cast<uint32_t>(arena.buildings.size());
    vorx::NavBakeSettings& s = data.settings;
    s.origin[0] = b.minX;
    s.origin[1] = 0;
    s.origin[2] = b.minZ;
    s.cellSize = options.cellSize;
    s.cellHeight = options.cellHeight;
    s.tileCells = options.tileCells;
    s.agentRadius = options.agentRadius;
    s.agentHeight = options.agentHeight;
    s.agentClimb = options.agentClimb;
    s.maxSimplificationError = options.maxSimplificationError;
    const float ts = s.tileSize();
    s.tilesX = static_cast<int>(std::ceil((b.maxX - b.minX) / ts));
    s.tilesZ = static_cast<int>(std::ceil((b.maxZ - b.minZ) / ts));
    const int tileBits = Log2(NextPow2(s.tilesX * s.tilesZ));
    if (tileBits > 14) {
        if (error) *error = "too many tiles: use larger tiles";
        return std::nullopt;
    }
    s.maxPolysPerTile = 1 << (kIdBits - tileBits);

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileCells;
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.bmax[1] = 4.0f;  // the ground is flat at 0; room above it for the layer heights
    cfg.bmin[1] = -1.0f;
    s.origin[1] = cfg.bmin[1];

    BakeContext ctx;
    for (int tz = 0; tz < s.tilesZ; ++tz)
        for (int tx = 0; tx < s.tilesX; ++tx)
            if (!BakeTile(ctx, arena, s, cfg, tx, tz, data.tiles, error)) return std::nullopt;

    for (size_t i = 0; i < arena.buildings.size(); ++i) {
        const vorx::BuildingDef& building = arena.buildings[i];
        if (building.tag != "dest") continue;
        NavObstacleDef o = ObstacleOf(building, static_cast<int>(i), s.agentRadius, s.cellSize);
        if (TouchedTiles(o, s) > kMaxTouchedTiles) {
            if (error)
                *error = "building " + std::to_string(i) + " (" + building.name +
                         ") spans more than 8 tiles: use larger tiles";
            return std::nullopt;
        }
        data.obstacles.push_back(o);
    }
    s.maxObstacles = static_cast<int>(data.obstacles.size()) + kSpareObstacles;
    return data;
}

}  // namespace navbake
