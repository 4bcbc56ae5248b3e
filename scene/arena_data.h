#pragma once
// The arena as data: city blocks and props, roads, spawn points, pickups, effect pools and tank
// colours, as tools/citygen writes them to data/arena.json. The scene builds the match from it.
//
// Ground coordinates: x and z in world units, y up; every position lies on the ground (y = 0).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "scene/data_folder.h"  // DefaultArenaPath() and the other files of the game's data

namespace vorx {

/// What the renderer draws for a building. Blocks and towers are tagged "dest", the others are
/// street props tagged "Destructible".
enum class BuildingKind { Block, Tower, Bench, Lamp, Tree, Bin, Hydrant, Car, Kiosk };

struct BuildingDef {
    std::string name;  // a trailing "-" marks a "dest" building that never turns see-through
    std::string tag;   // "dest" or "Destructible"
    int layer = 0;     // "dest" buildings that turn see-through and drop block debris are on 8
    BuildingKind kind = BuildingKind::Block;
    int level = 1;       // a tank of this level or higher destroys it in one hit; also its award
    int mainLevel = 1;   // starting strength, lowered by each weaker hit by the attacker's level
    Vec3 position;       // centre of the footprint, on the ground
    Vec3 size{1, 1, 1};  // local width (x), height (y) and depth (z), before the yaw
    float yaw = 0;       // degrees about +y
};

/// An axis-aligned strip of road; crossings are where two strips overlap.
struct RoadDef {
    Vec3 position;  // centre, on the ground
    float sizeX = 0, sizeZ = 0;
};

struct SpawnPointDef {
    Vec3 position;
    float yaw = 0;  // degrees; the direction along the road a tank placed here would face
};

struct PickupDef {
    Vec3 position;
    int type = 0;  // the kind shown before the first restore: 0 AoE, 1 Speed, 2 Level
};

/// One effect pool; pools are listed in effect-kind order (0 crush, 1 explosion, 2 debris,
/// 3 impact).
struct PoolDef {
    std::string kind;
    int size = 0;
};

/// The drivable rectangle; outer walls of the given height and thickness stand just outside it.
struct ArenaBounds {
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    float wallHeight = 0, wallThickness = 0;
};

struct ArenaData {
    uint64_t seed = 0;  // the generator seed the file was made from
    ArenaBounds bounds;
    std::vector<RoadDef> roads;
    std::vector<BuildingDef> buildings;
    std::vector<SpawnPointDef> spawnPoints;
    std::vector<PickupDef> pickups;
    std::vector<PoolDef> pools;  // exactly four
    std::vector<Color> colors;   // entry 0 is the local tank's, then the bots' in spawn order
};

/// Fewest spawn points and colours a file may carry: one per tank of the largest match.
inline constexpr std::size_t kArenaMinTanks = 12;

/// Reads and checks an arena file. On any problem returns nullopt and, when `error` is not
/// null, one line naming the file and the offending field. Never throws, never crashes.
std::optional<ArenaData> LoadArena(const std::string& path, std::string* error);
/// The same checks on JSON text already in memory; errors name the fields only.
std::optional<ArenaData> ParseArena(std::string_view text, std::string* error);
/// Name of a kind as the file writes it ("block", "tower", "bench"...).
std::string_view BuildingKindName(BuildingKind kind);
/// True when ground point (x, z) lies inside the building's footprint grown by `margin` units
/// on every side (the footprint turns with the yaw).
bool FootprintContains(const BuildingDef& building, float x, float z, float margin = 0);
/// True when the two footprints share area; footprints that only touch do not overlap.
bool FootprintsOverlap(const BuildingDef& a, const BuildingDef& b);
/// True when ground point (x, z) lies on some road strip.
bool OnRoad(const ArenaData& arena, float x, float z);

}  // namespace vorx
