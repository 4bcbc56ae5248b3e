/*
 * Turns a NavData into one block of bytes and back. WriteNavData puts out the magic, version,
 * building count, bake settings, both list counts, then the tiles and the obstacles; ReadNavData
 * takes the same fields in the same order and checks them as it goes. Nothing but that matching
 * order tells the fields apart, so a change to one function needs the same change in the other and
 * a new kNavFileVersion. Writer and Reader share the byte order and the padding rule. A refused
 * file gives nullopt and a reason.
 */
#include "engine/nav/nav_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorx {
namespace {

// Compared ahead of the version, so a file of another kind is reported as such and not as an
// outdated bake.
constexpr char kMagic[4] = {'V', 'X', 'N', 'V'};
// Sanity limits: far above the arena's needs, low enough that a damaged count cannot make the
// reader allocate without bound.
constexpr uint32_t kMaxTiles = 1u << 16;
constexpr uint32_t kMaxObstacles = 1u << 16;
constexpr uint32_t kMaxBuildings = 1u << 16;
// Bytes of one tile, tested before the tile is copied.
constexpr uint32_t kMaxTileBytes = 1u << 20;
// Applies to each side alone; the product is held to kMaxTiles as well, so 1024 by 64 passes and
// 1024 by 65 does not.
constexpr int kMaxTilesPerSide = 1024;
// Detour's tile and polygon ids share 22 bits.
constexpr int kMaxPolysPerTile = 1 << 22;
// World coordinates of any kind stay within this distance of the origin.
constexpr float kMaxCoordinate = 1e5f;
// Tiles an obstacle's bounds may reach on the tile grid. The mesh allows 8 existing tiles and
// checks that itself; this bound keeps a damaged extent from making that check walk millions.
constexpr double kMaxObstacleTileSpan = 64;

// Appends fields to a growing buffer, integers lowest byte first whatever the machine's own order:
// 0x01020304 becomes 04 03 02 01.
class Writer {
public:
    void U8(uint8_t v) { m_out.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Sends the bit pattern through U32, so the value comes back exactly as it was; memcpy is the
    // legal way to view a float's bits.
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const std::vector<uint8_t>& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    // Rounds up the whole output so far, not the last field. Reader::Pad counts from its own start
    // in the same way, so both must begin at offset 0 to agree.
    void Pad() {
        while (m_out.size() % 4)
            m_out.push_back(0);
    }
    // Hands the buffer over and leaves the writer without it, so it comes last.
    std::vector<uint8_t> Take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
};

// Reads fields in order; the first short read fails the reader and every later read.
class Reader {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader.
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    // Cannot wrap below zero, since m_pos moves forward only after Need has found enough bytes.
    size_t remaining() const { return m_bytes.size() - m_pos; }

    // A short read gives 0, which is also a valid value, so callers must ask ok() before relying
    // on a result.
    uint8_t U8() {
        if (!Need(1)) return 0;
        return m_bytes[m_pos++];
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_bytes[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // Need comes before the copy, so a damaged length cannot make `out` larger than the data left;
    // on failure `out` keeps what it had.
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (!Need(n)) return false;
        out.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                   m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
        m_pos += n;
        return true;
    }
    void Pad() {
        // At position 9 this gives 3; the outer % 4 turns the 4 that position 8 would give into 0.
        size_t pad = (4 - m_pos % 4) % 4;
        if (Need(pad)) m_pos += pad;
    }

private:
    bool Need(size_t n) {
        // Compares n with what is left instead of adding it to m_pos, a sum that a huge n could
        // overflow.
        if (!m_ok || remaining() < n) m_ok = false;
        return m_ok;
    }
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

/// Finite and within [lo, hi] (NaN fails).
bool Within(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

// Must pass before ObstacleIsSane runs, which divides by the tile size these settings give.
bool SettingsAreSane(const NavBakeSettings& s) {
    for (float f : s.origin)
        if (!Within(f, -kMaxCoordinate, kMaxCoordinate)) return false;
    return Within(s.cellSize, 0.01f, 10) && Within(s.cellHeight, 0.01f, 10) && s.tileCells >= 8 &&
           s.tileCells <= 255 && s.tilesX >= 1 && s.tilesX <= kMaxTilesPerSide && s.tilesZ >= 1 &&
           s.tilesZ <= kMaxTilesPerSide && static_cast<int64_t>(s.tilesX) * s.tilesZ <= kMaxTiles &&
           Within(s.agentRadius, 0, 10) && Within(s.agentHeight, 0.01f, 100) &&
           Within(s.agentClimb, 0, 100) && Within(s.maxSimplificationError, 0, 100) &&
           s.maxObstacles >= 0 && static_cast<uint32_t>(s.maxObstacles) <= kMaxObstacles &&
           s.maxPolysPerTile >= 1 && s.maxPolysPerTile <= kMaxPolysPerTile;
}

/// The obstacle's box lies on or near the tile grid, is not inside out, and reaches a bounded
/// number of grid cells (counted as the mesh bounds it: a turned box by its circumscribed square).
bool ObstacleIsSane(const NavObstacleDef& o, const NavBakeSettings& s) {
    if (!Finite(o.center, 3) || !Finite(o.halfExtents, 3) || !std::isfinite(o.yawRadians) ||
        !Within(o.yawRadians, -kMaxCoordinate, kMaxCoordinate))
        return false;
    const double tile = s.tileSize();
    // Centres may lie up to one tile outside the grid: with origin 0, tiles of 10 and 4 tiles on a
    // side, from -10 to 50.
    const double lo[2] = {s.origin[0] - tile, s.origin[2] - tile};
    const double hi[2] = {s.origin[0] + (s.tilesX + 1) * tile, s.origin[2] + (s.tilesZ + 1) * tile};
    const int axes[2] = {0, 2};
    double cells = 1;
    for (int k = 0; k < 2; ++k) {
        const float c = o.center[axes[k]];
        const float h = o.halfExtents[axes[k]];
        if (!(c >= lo[k] && c <= hi[k]) || !Within(h, 0, kMaxCoordinate)) return false;
        double e = h;
        // The reach ignores the yaw and is the same on both axes: half sides 3 and 4 give 5.64.
        if (o.shape == NavObstacleShape::Oriented)
            e = 1.41 * std::max(o.halfExtents[0], o.halfExtents[2]);
        // Counts the columns or rows touched, both ends included. With tiles of 10 and lo at -10,
        // a centre of 12 reaching 5 spans 7 to 17, cells 1 to 2, so 2. Doubles keep a huge extent
        // from overflowing the count.
        cells *= std::floor((c + e - lo[k]) / tile) - std::floor((c - e - lo[k]) / tile) + 1;
    }
    return cells <= kMaxObstacleTileSpan && Within(o.center[1], -kMaxCoordinate, kMaxCoordinate) &&
           Within(o.halfExtents[1], 0, kMaxCoordinate);
}

// Lets a refusal be a single return statement; `error` may be null.
std::optional<NavData> Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> WriteNavData(const NavData& data) {
    Writer w;
    for (char c : kMagic)
        w.U8(static_cast<uint8_t>(c));
    w.U32(kNavFileVersion);
    w.U32(data.buildingCount);
    const NavBakeSettings& s = data.settings;
    for (float f : s.origin)
        w.F32(f);
    w.F32(s.cellSize);
    w.F32(s.cellHeight);
    w.I32(s.tileCells);
    w.I32(s.tilesX);
    w.I32(s.tilesZ);
    w.F32(s.agentRadius);
    w.F32(s.agentHeight);
    w.F32(s.agentClimb);
    w.F32(s.maxSimplificationError);
    w.I32(s.maxObstacles);
    w.I32(s.maxPolysPerTile);
    // Both counts stand ahead of both lists, so the reader can weigh them together against the
    // bytes left.
    w.U32(static_cast<uint32_t>(data.tiles.size()));
    w.U32(static_cast<uint32_t>(data.obstacles.size()));
    for (const auto& tile : data.tiles) {
        // The size leaves out the padding: a tile of 5 bytes is stored as 4 + 5 + 3 = 12.
        w.U32(static_cast<uint32_t>(tile.size()));
        w.Bytes(tile);
        w.Pad();
    }
    for (const NavObstacleDef& o : data.obstacles) {
        // One obstacle takes 4 + 1 + 3 + 12 + 12 + 4 = 36 bytes, the figure ReadNavData's count
        // check uses; keep the two in step.
        w.I32(o.building);
        w.U8(static_cast<uint8_t>(o.shape));
        w.Pad();
        for (float f : o.center)
            w.F32(f);
        for (float f : o.halfExtents)
            w.F32(f);
        w.F32(o.yawRadians);
    }
    return w.Take();
}

std::optional<NavData> ReadNavData(std::span<const uint8_t> bytes, std::string* error) {
    Reader r(bytes);
    char magic[4];
    for (char& c : magic)
        c = static_cast<char>(r.U8());
    if (!r.ok() || std::memcmp(magic, kMagic, 4) != 0) return Fail(error, "not a nav mesh file");
    const uint32_t version = r.U32();
    // Checked before any further field is read, because the layout that follows belongs to this
    // version.
    if (version != kNavFileVersion)
        return Fail(error, "nav mesh file version " + std::to_string(version) + ", expected " +
                               std::to_string(kNavFileVersion) + ": re-bake it with navbake");
    NavData data;
    data.buildingCount = r.U32();
    NavBakeSettings& s = data.settings;
    for (float& f : s.origin)
        f = r.F32();
    s.cellSize = r.F32();
    s.cellHeight = r.F32();
    s.tileCells = r.I32();
    s.tilesX = r.I32();
    s.tilesZ = r.I32();
    s.agentRadius = r.F32();
    s.agentHeight = r.F32();
    s.agentClimb = r.F32();
    s.maxSimplificationError = r.F32();
    s.maxObstacles = r.I32();
    s.maxPolysPerTile = r.I32();
    const uint32_t tileCount = r.U32();
    const uint32_t obstacleCount = r.U32();
    // One test covers the whole header, since a failed reader stays failed. It precedes the
    // settings check so that zeros from short reads are not blamed on the settings.
    if (!r.ok()) return Fail(error, "nav mesh file header is cut short");
    if (!SettingsAreSane(s)) return Fail(error, "nav mesh file has invalid build settings");
    if (data.buildingCount > kMaxBuildings)
        return Fail(error, "nav mesh file has an invalid building count");
    // Every count is checked against the bytes left before anything is sized by it: a tile
    // takes at least 4 bytes, an obstacle 36.
    if (tileCount == 0 || tileCount > kMaxTiles || obstacleCount > kMaxObstacles ||
        obstacleCount > static_cast<uint32_t>(s.maxObstacles) ||
        obstacleCount > data.buildingCount ||
        (static_cast<uint64_t>(tileCount) * 4 + static_cast<uint64_t>(obstacleCount) * 36) >
            r.remaining())
        return Fail(error, "nav mesh file has invalid tile or obstacle counts");

    data.tiles.resize(tileCount);
    for (auto& tile : data.tiles) {
        const uint32_t size = r.U32();
        // The order matters: the size is known to be read and in range before Bytes copies that
        // much.
        if (!r.ok() || size == 0 || size > kMaxTileBytes || !r.Bytes(size, tile))
            return Fail(error, "nav mesh file has a damaged tile");
        r.Pad();
    }
    data.obstacles.resize(obstacleCount);
    for (NavObstacleDef& o : data.obstacles) {
        o.building = r.I32();
        // Held as a raw byte until it is known to be 0 or 1, so the enum never takes a value
        // without a name.
        const uint8_t shape = r.U8();
        r.Pad();
        for (float& f : o.center)
            f = r.F32();
        for (float& f : o.halfExtents)
            f = r.F32();
        o.yawRadians = r.F32();
        if (!r.ok()) return Fail(error, "nav mesh file is cut short in its obstacles");
        // The sign is tested first, so the cast to unsigned sees no negative building.
        if (shape > 1 || o.building < 0 || static_cast<uint32_t>(o.building) >= data.buildingCount)
            return Fail(error, "nav mesh file has a damaged obstacle");
        o.shape = static_cast<NavObstacleShape>(shape);
        if (!ObstacleIsSane(o, s))
            return Fail(error, "nav mesh file has an obstacle off the tile grid or out of size");
    }
    // The lists must use up the file exactly; leftover bytes mean that the counts and the content
    // disagree.
    if (r.remaining() != 0) return Fail(error, "nav mesh file has trailing bytes");
    return data;
}

}  // namespace vorx
