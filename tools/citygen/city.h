#pragma once
// The city generator's model: a road grid with blocks of buildings, street props and parks, and
// the match furniture (spawn points, pickups, effect pools, tank colours). Everything is drawn
// from one seeded generator of our own, so a seed gives the same file on every machine.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace citygen {

/// splitmix64: a fixed sequence for a seed, independent of the standard library's distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    /// Next raw 64-bit value.
    uint64_t Next();
    /// Uniform double in [0, 1).
    double Unit();
    /// Uniform double in [lo, hi).
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    /// Uniform whole number in [lo, hiExclusive); lo when the range is empty.
    int RangeInt(int lo, int hiExclusive);

private:
    uint64_t m_state;
};

/// Axis-aligned rectangle on the ground plane (world x and z).
struct Rect {
    double minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    double width() const { return maxX - minX; }
    double depth() const { return maxZ - minZ; }
    double centerX() const { return (minX + maxX) / 2; }
    double centerZ() const { return (minZ + maxZ) / 2; }
    Rect Shrunk(double d) const { return {minX + d, minZ + d, maxX - d, maxZ - d}; }
    /// True when the two rectangles share area (touching edges do not count).
    bool Overlaps(const Rect& o) const {
        return minX < o.maxX && o.minX < maxX && minZ < o.maxZ && o.minZ < maxZ;
    }
    bool Contains(double x, double z) const {
        return x >= minX && x <= maxX && z >= minZ && z <= maxZ;
    }
};

struct Building {
    std::string name;
    std::string tag;   // "dest" (city blocks and towers) or "Destructible" (street props)
    std::string kind;  // renderer hint: block, tower, bench, lamp, tree, bin, hydrant, car, kiosk
    int layer = 0;
    int level = 1;        // level that destroys it in one hit, and the experience it is worth
    int mainLevel = 1;    // strength a weaker attacker has to chip away
    double x = 0, z = 0;  // footprint centre on the ground
    double sx = 1, sy = 1, sz = 1;  // local width, height, depth (before yaw)
    int yaw = 0;                    // degrees, a multiple of 90
    /// World footprint (yaw turns local x into world z at 90 and 270 degrees).
    Rect Footprint() const;
};

struct SpawnPoint {
    double x = 0, z = 0;
    int yaw = 0;
};

struct Pickup {
    double x = 0, z = 0;
    int type = 0;  // 0 area missiles, 1 speed, 2 level
};

struct Pool {
    std::string kind;
    int size = 0;
};

struct City {
    uint64_t seed = 0;
    Rect bounds;  // the drivable area; the outer walls stand just outside it
    double wallHeight = 0, wallThickness = 0;
    std::vector<Rect> roads;
    std::vector<Building> buildings;
    std::vector<SpawnPoint> spawnPoints;
    std::vector<Pickup> pickups;
    std::vector<Pool> pools;  // in effect-kind order 0..3
    std::vector<std::string> colors;
};

/// Number of buildings (blocks, towers and props together) every generated city has.
inline constexpr int kTotalBuildings = 1206;

/// Builds the whole city for a seed.
City Generate(uint64_t seed);
/// Checks the invariants the game relies on; returns one line per problem (empty: all good).
std::vector<std::string> Validate(const City& city);
/// The arena file: one JSON object, one building (or spawn point, pickup...) per line.
std::string ToJson(const City& city);
/// Level histogram and an estimate of the level a tank reaches in a 2-minute match.
void PrintReport(const City& city, std::ostream& out);

}  // namespace citygen
