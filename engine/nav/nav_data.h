#pragma once
// The baked nav mesh file (data/arena.nav): what tools/navbake writes and NavMesh::Load reads.
//
// Layout, little-endian, every block padded to 4 bytes:
//   header    "VXNV", version, the arena's building count, the build settings (NavBakeSettings),
//             tile and obstacle counts
//   tiles     per tile: byte count, then the tile cache's compressed layer exactly as Detour
//             made it (its own header included, in the layout of this platform)
//   obstacles per obstacle: building index, shape, centre, half extents (already grown by the
//             agent radius), yaw
// The reader checks every count and size against the bytes it has; a damaged file is refused
// whole. The format changes only with kNavFileVersion.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorx {

inline constexpr uint32_t kNavFileVersion = 1;

/// The settings the tiles were built with; the runtime rebuilds tiles with the same values.
struct NavBakeSettings {
    float origin[3] = {0, 0, 0};  // corner of tile (0, 0), world units
    float cellSize = 0.5f;        // voxel size on the ground plane
    float cellHeight = 0.2f;      // voxel height
    int tileCells = 24;           // tile edge in cells
    int tilesX = 0, tilesZ = 0;   // tile grid
    float agentRadius = 0.5f;     // clearance kept from walls and buildings, world units
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float maxSimplificationError = 0.9f;  // contour tolerance, in cells
    int maxObstacles = 0;                 // tile cache obstacle slots
    int maxPolysPerTile = 0;

    /// Tile edge in world units.
    float tileSize() const { return static_cast<float>(tileCells) * cellSize; }
};

/// How an obstacle's box is stored.
enum class NavObstacleShape : uint8_t {
    Aligned = 0,   // axis-aligned: yaw is a multiple of 90 degrees, folded into the half extents
    Oriented = 1,  // turned by `yaw` about +y
};

/// One building that blocks the mesh until it is removed.
struct NavObstacleDef {
    int32_t building = -1;  // index into the arena's building list
    NavObstacleShape shape = NavObstacleShape::Aligned;
    float center[3] = {0, 0, 0};
    float halfExtents[3] = {0, 0, 0};  // the footprint grown by the agent radius on every side
    float yawRadians = 0;              // Oriented only
};

/// The whole file in memory.
struct NavData {
    uint32_t buildingCount = 0;  // buildings in the arena the file was baked from
    NavBakeSettings settings;
    std::vector<std::vector<uint8_t>> tiles;  // compressed tile cache layers
    std::vector<NavObstacleDef> obstacles;
};

/// Serialises `data` in the layout above.
std::vector<uint8_t> WriteNavData(const NavData& data);
/// Parses a file image; on any problem returns nullopt and one line in `error` (if not null).
std::optional<NavData> ReadNavData(std::span<const uint8_t> bytes, std::string* error);

}  // namespace vorx
