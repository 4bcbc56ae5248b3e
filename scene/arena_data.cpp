/*
 * Turns arena JSON into an ArenaData and answers simple ground geometry questions about the
 * result. LoadArena checks the size, reads the bytes and passes them to ParseArena, which parses
 * them and lets ReadDocument go through the sections in a fixed order. A single Reader travels
 * through the section readers and keeps the first error, so a false return anywhere ends the whole
 * read. The arena being filled is local to ParseArena, so a half-filled one never reaches the
 * caller. The footprint tests keep no state; they rebuild an oriented box from a building's
 * position, size and yaw on each call.
 */
#include "scene/arena_data.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <utility>

namespace vorx {
namespace {

using Json = nlohmann::json;

// The generated file is about 200 kB; anything far larger is not an arena.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
// Compared for equality, so raising it makes files with lower numbers fail as well as those with
// higher ones.
constexpr int kFormat = 1;
// The arena is a few hundred units across; physics keeps footprints within 1e4 of the origin.
constexpr double kMaxCoordinate = 1.0e4;
// Building levels stay far below where scores and awards summed over a match could overflow.
constexpr int kMaxLevel = 100000;
constexpr std::size_t kPoolCount = 4;
// Largest lists a file may carry, far above what the generator writes (1206 buildings, a few
// dozen of the rest), so a damaged count cannot ask for unbounded memory.
constexpr std::size_t kMaxBuildings = 20000;
constexpr std::size_t kMaxListEntries = 1000;
// The parser's callback counts depth from 0 at the root object. For one building coordinate the
// list is at depth 1, the building at 2, its "pos" array at 3 and the number at 4, so a valid
// arena stays well under the limit.
constexpr int kMaxDepth = 8;
// Not derived from Json::exception, so ParseArena can catch it apart from syntax errors and give
// it its own message.
struct TooDeep {};

// Searched both ways: ReadBuilding goes from name to kind, BuildingKindName from kind to name. A
// new kind needs a row here and a larger array length; without a row its name is refused as
// unknown when a file is read.
constexpr std::array<std::pair<BuildingKind, std::string_view>, 9> kKindNames = {{
    {BuildingKind::Block, "block"},
    {BuildingKind::Tower, "tower"},
    {BuildingKind::Bench, "bench"},
    {BuildingKind::Lamp, "lamp"},
    {BuildingKind::Tree, "tree"},
    {BuildingKind::Bin, "bin"},
    {BuildingKind::Hydrant, "hydrant"},
    {BuildingKind::Car, "car"},
    {BuildingKind::Kiosk, "kiosk"},
}};

// Builds the path shown in errors: "buildings[3]" and "yaw" give "buildings[3].yaw". An empty
// `where` stands for the root, so the key is used alone.
std::string At(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

std::string Index(const char* list, std::size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
}

// Reads typed fields out of the parsed document. The first failure is kept and every later
// read fails at once, so one bad field gives one clear line and no partial result.
class Reader {
public:
    // The pointer is kept, not the string, so the string must outlive the Reader. Null is allowed
    // and means that nobody wants the message.
    explicit Reader(std::string* error) : m_error(error) {}

    bool ok() const { return !m_failed; }

    // Returns false in every case, so a check can report and leave in one return statement. With a
    // null m_error the failure is still recorded and still stops later reads.
    bool Fail(const std::string& where, const std::string& what) {
        if (!m_failed && m_error) *m_error = where + ": " + what;
        m_failed = true;
        return false;
    }

    // The keyed reads all go through here, which is how one failure stops the ones after it. The
    // pointer returned leads into `obj`, so it is good only while the parsed document lives. A
    // field holding JSON null counts as present and is left to the caller's type check.
    const Json* Field(const Json& obj, const char* key, const std::string& where) {
        if (m_failed) return nullptr;
        // On anything but an object, find would simply return end, and the error would call the
        // field missing instead of naming the wrong type.
        if (!obj.is_object()) {
            Fail(where.empty() ? "document" : where, "expected an object");
            return nullptr;
        }
        const auto it = obj.find(key);
        if (it == obj.end()) {
            Fail(At(where, key), "missing");
            return nullptr;
        }
        return &*it;
    }

    // Both limits must fit an int, because the value is narrowed once it has passed them. `out` is
    // left untouched on failure. A number written as 3.0 is stored as floating point and is
    // refused.
    bool Int(const Json& obj, const char* key, const std::string& where, long long lo, long long hi,
             int* out) {
        const Json* j = Field(obj, key, where);
        if (!j) return false;
        const std::string path = At(where, key);
        // An upper limit of INT_MAX is worded as no limit at all; the "format" field is read that
        // way.
        const std::string range = hi == std::numeric_limits<int>::max()
                                      ? "expected a whole number >= " + std::to_string(lo)
                                      : "expected a whole number from " + std::to_string(lo) +
                                            " to " + std::to_string(hi);
        if (!j->is_number_integer()) return Fail(path, range);
        // Unsigned values above the long long range would wrap when converted:
        // 18446744073709551615 would become -1 and could pass a range that includes negatives.
        // They are refused before the conversion.
        if (j->is_number_unsigned() &&
            j->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<long long>::max()))
            return Fail(path, range);
        const long long v = j->get<long long>();
        if (v < lo || v > hi) return Fail(path, range);
        *out = static_cast<int>(v);
        return true;
    }

    // Takes a value already in hand, so it has to test m_failed itself instead of relying on
    // Field. The range is checked in double before narrowing: 10000.0001 fails a limit of 10000
    // although it would round to exactly that as a float.
    bool Number(const Json& j, const std::string& path, double lo, double hi, float* out) {
        if (m_failed) return false;
        if (!j.is_number()) return Fail(path, "expected a number");
        const double v = j.get<double>();
        // NaN compares false with both limits and would slip through them, hence the separate
        // finite test.
        if (!std::isfinite(v) || v < lo || v > hi) {
            std::ostringstream range;
            range << "expected a number from " << lo << " to " << hi;
            return Fail(path, range.str());
        }
        *out = static_cast<float>(v);
        return true;
    }

    bool Number(const Json& obj, const char* key, const std::string& where, double lo, double hi,
                float* out) {
        const Json* j = Field(obj, key, where);
        return j && Number(*j, At(where, key), lo, hi, out);
    }

    // A fixed-length array of numbers, each within [lo, hi].
    bool Numbers(const Json& obj, const char* key, const std::string& where, std::size_t n,
                 double lo, double hi, float* out) {
        const Json* j = Field(obj, key, where);
        if (!j) return false;
        const std::string path = At(where, key);
        if (!j->is_array() || j->size() != n)
            return Fail(path, "expected an array of " + std::to_string(n) + " numbers");
        // Entries ahead of a bad one have already been written to `out` when this returns false,
        // so callers use the array only after true.
        for (std::size_t i = 0; i < n; ++i)
            if (!Number((*j)[i], path + "[" + std::to_string(i) + "]", lo, hi, &out[i]))
                return false;
        return true;
    }

    bool Text(const Json& obj, const char* key, const std::string& where, std::string* out) {
        const Json* j = Field(obj, key, where);
        if (!j) return false;
        if (!j->is_string() || j->get_ref<const std::string&>().empty())
            return Fail(At(where, key), "expected a non-empty text");
        *out = j->get<std::string>();
        return true;
    }

    // An array field holding from `minCount` to `maxCount` objects.
    const Json* Objects(const Json& obj, const char* key, std::size_t minCount,
                        std::size_t maxCount = kMaxListEntries) {
        const Json* j = Field(obj, key, "");
        if (!j) return nullptr;
        // size() also answers for objects and single values, so the type has to be settled before
        // the count means anything.
        if (!j->is_array()) {
            Fail(key, "expected an array");
            return nullptr;
        }
        if (j->size() < minCount) {
            Fail(key, std::to_string(j->size()) + " entries, at least " + std::to_string(minCount) +
                          " needed");
            return nullptr;
        }
        if (j->size() > maxCount) {
            Fail(key, std::to_string(j->size()) + " entries, at most " + std::to_string(maxCount) +
                          " allowed");
            return nullptr;
        }
        // The whole list is checked before the caller reads its first entry, and the error names
        // the entry by position, such as "roads[4]".
        for (std::size_t i = 0; i < j->size(); ++i) {
            if (!(*j)[i].is_object()) {
                Fail(Index(key, i), "expected an object");
                return nullptr;
            }
        }
        return j;
    }

private:
    std::string* m_error;
    // Never cleared, so a Reader serves one document only.
    bool m_failed = false;
};

// The file stores ground points as two numbers, x then z: [12, -40] becomes (12, 0, -40).
bool ReadGroundPoint(Reader& r, const Json& obj, const std::string& where, Vec3* out) {
    float p[2];
    if (!r.Numbers(obj, "pos", where, 2, -kMaxCoordinate, kMaxCoordinate, p)) return false;
    *out = {p[0], 0, p[1]};
    return true;
}

bool ReadBounds(Reader& r, const Json& root, ArenaBounds* b) {
    const Json* j = r.Field(root, "bounds", "");
    if (!j) return false;
    float lo[2], hi[2];
    if (!r.Numbers(*j, "min", "bounds", 2, -kMaxCoordinate, kMaxCoordinate, lo) ||
        !r.Numbers(*j, "max", "bounds", 2, -kMaxCoordinate, kMaxCoordinate, hi) ||
        !r.Number(*j, "wallHeight", "bounds", 0, kMaxCoordinate, &b->wallHeight) ||
        !r.Number(*j, "wallThickness", "bounds", 0, kMaxCoordinate, &b->wallThickness))
        return false;
    // Compared as floats and strictly, so the rectangle has some width and depth even after
    // rounding. Equal corners are refused.
    if (!(lo[0] < hi[0] && lo[1] < hi[1])) return r.Fail("bounds", "min must lie below max");
    b->minX = lo[0];
    b->minZ = lo[1];
    b->maxX = hi[0];
    b->maxZ = hi[1];
    return true;
}

// Does its own count checks because Objects accepts only lists of objects, and these entries are
// strings.
bool ReadColors(Reader& r, const Json& root, std::vector<Color>* colors) {
    const Json* j = r.Field(root, "colors", "");
    if (!j) return false;
    if (!j->is_array()) return r.Fail("colors", "expected an array");
    if (j->size() < kArenaMinTanks)
        return r.Fail("colors", std::to_string(j->size()) + " entries, at least " +
                                    std::to_string(kArenaMinTanks) + " needed");
    if (j->size() > kMaxListEntries)
        return r.Fail("colors", std::to_string(j->size()) + " entries, at most " +
                                    std::to_string(kMaxListEntries) + " allowed");
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& c = (*j)[i];
        // Null for an entry that is not a string; `valid` tests it first, so the size and
        // character tests never dereference it.
        const std::string* text = c.is_string() ? &c.get_ref<const std::string&>() : nullptr;
        bool valid = text && text->size() == 7 && (*text)[0] == '#';
        unsigned rgb = 0;
        // Builds the number one hex digit at a time and stops at the first bad character. For
        // "#FF8000" it runs 15, 255, 4088 and on to 0xFF8000.
        for (std::size_t k = 1; valid && k < 7; ++k) {
            const char ch = (*text)[k];
            const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
            valid = digit >= 0;
            // A bad digit of -1 spoils rgb here, but `valid` is already false, so the loop ends
            // and the value is dropped.
            rgb = rgb * 16 + static_cast<unsigned>(digit);
        }
        if (!valid) return r.Fail(Index("colors", i), "expected a colour written #RRGGBB");
        colors->push_back(Color::FromHex(rgb));
    }
    return true;
}

// Fields are read in a fixed order, and the first bad one is the one reported. Each side of the
// size must be at least 0.001, so no footprint is without area.
bool ReadBuilding(Reader& r, const Json& j, const std::string& where, BuildingDef* b) {
    std::string kind;
    float size[3];
    if (!r.Text(j, "name", where, &b->name) || !r.Text(j, "tag", where, &b->tag)) return false;
    // The match is exact, case included. BuildCity later compares with "dest" to decide which
    // buildings block paths.
    if (b->tag != "dest" && b->tag != "Destructible")
        return r.Fail(At(where, "tag"), "expected \"dest\" or \"Destructible\"");
    if (!r.Int(j, "layer", where, 0, 31, &b->layer) || !r.Text(j, "kind", where, &kind) ||
        !r.Int(j, "level", where, 1, kMaxLevel, &b->level) ||
        !r.Int(j, "mainLevel", where, 1, kMaxLevel, &b->mainLevel) ||
        !ReadGroundPoint(r, j, where, &b->position) ||
        !r.Numbers(j, "size", where, 3, 1e-3, kMaxCoordinate, size) ||
        !r.Number(j, "yaw", where, -kMaxCoordinate, kMaxCoordinate, &b->yaw))
        return false;
    b->size = {size[0], size[1], size[2]};
    for (const auto& [k, name] : kKindNames) {
        if (name == kind) {
            b->kind = k;
            return true;
        }
    }
    return r.Fail(At(where, "kind"), "unknown kind \"" + kind + "\"");
}

// On false the arena may hold the sections read so far; the caller must discard it, as ParseArena
// does.
bool ReadDocument(Reader& r, const Json& root, ArenaData* arena) {
    if (!root.is_object()) return r.Fail("document", "expected an object");
    int format = 0;
    // Any non-negative int is let through here, so that a file of another format gets the version
    // message below, not a range error. This comes first, before a changed layout could show up as
    // a missing field.
    if (!r.Int(root, "format", "", 0, std::numeric_limits<int>::max(), &format)) return false;
    if (format != kFormat)
        return r.Fail("format", "version " + std::to_string(format) + " is not supported (this " +
                                    "build reads version " + std::to_string(kFormat) + ")");
    const Json* seed = r.Field(root, "seed", "");
    if (!seed) return false;
    // Int cannot be used, since a seed may fill all 64 bits. Non-negative literals are stored as
    // unsigned; the second half admits a zero written as -0, which is stored as signed.
    if (!seed->is_number_unsigned() && !(seed->is_number_integer() && seed->get<long long>() >= 0))
        return r.Fail("seed", "expected a whole number >= 0");
    arena->seed = seed->get<uint64_t>();

    if (!ReadBounds(r, root, &arena->bounds) || !ReadColors(r, root, &arena->colors)) return false;

    // The minimum of 0 leaves a wrong count to the exact test below, which has the clearer
    // message.
    const Json* pools = r.Objects(root, "pools", 0);
    if (!pools) return false;
    if (pools->size() != kPoolCount)
        return r.Fail("pools", std::to_string(pools->size()) + " entries, exactly " +
                                   std::to_string(kPoolCount) + " expected (one per effect kind)");
    for (std::size_t i = 0; i < pools->size(); ++i) {
        PoolDef p;
        const std::string where = Index("pools", i);
        if (!r.Text((*pools)[i], "kind", where, &p.kind) ||
            !r.Int((*pools)[i], "size", where, 1, 4096, &p.size))
            return false;
        arena->pools.push_back(std::move(p));
    }

    const Json* roads = r.Objects(root, "roads", 0);
    if (!roads) return false;
    for (std::size_t i = 0; i < roads->size(); ++i) {
        RoadDef road;
        float size[2];
        const std::string where = Index("roads", i);
        if (!ReadGroundPoint(r, (*roads)[i], where, &road.position) ||
            !r.Numbers((*roads)[i], "size", where, 2, 1e-3, kMaxCoordinate, size))
            return false;
        road.sizeX = size[0];
        road.sizeZ = size[1];
        arena->roads.push_back(road);
    }

    const Json* spawns = r.Objects(root, "spawnPoints", kArenaMinTanks);
    if (!spawns) return false;
    for (std::size_t i = 0; i < spawns->size(); ++i) {
        SpawnPointDef s;
        const std::string where = Index("spawnPoints", i);
        if (!ReadGroundPoint(r, (*spawns)[i], where, &s.position) ||
            !r.Number((*spawns)[i], "yaw", where, -kMaxCoordinate, kMaxCoordinate, &s.yaw))
            return false;
        arena->spawnPoints.push_back(s);
    }

    // An empty list is fine, but the field must be there. The accepted types 0 to 2 are the values
    // of PowerUpType, so a new kind needs a higher limit here.
    const Json* pickups = r.Objects(root, "pickups", 0);
    if (!pickups) return false;
    for (std::size_t i = 0; i < pickups->size(); ++i) {
        PickupDef p;
        const std::string where = Index("pickups", i);
        if (!ReadGroundPoint(r, (*pickups)[i], where, &p.position) ||
            !r.Int((*pickups)[i], "type", where, 0, 2, &p.type))
            return false;
        arena->pickups.push_back(p);
    }

    const Json* buildings = r.Objects(root, "buildings", 1, kMaxBuildings);
    if (!buildings) return false;
    // Objects has already capped the count at kMaxBuildings, which bounds this allocation.
    arena->buildings.reserve(buildings->size());
    for (std::size_t i = 0; i < buildings->size(); ++i) {
        BuildingDef b;
        if (!ReadBuilding(r, (*buildings)[i], Index("buildings", i), &b)) return false;
        arena->buildings.push_back(std::move(b));
    }
    return true;
}

// A footprint as centre, half extents and the world directions of its local x and z axes.
struct Box2 {
    // Centre and half extents in world units. Both axis pairs below are unit length, so a dot
    // product with them gives a distance.
    float cx, cz, hx, hz;
    float ax, az;  // local x in world (x, z)
    float bx, bz;  // local z in world (x, z)
};

// Height plays no part. With a yaw of 90 the local x axis becomes (0, -1) and local z becomes (1,
// 0), so a building's width then runs along world z.
Box2 FootprintBox(const BuildingDef& b) {
    const float rad = b.yaw * kDeg2Rad;
    const float c = std::cos(rad), s = std::sin(rad);
    // Turning by yaw about +y (left-handed, y up) maps local x to (cos, -sin) and local z to
    // (sin, cos) in world (x, z).
    return {b.position.x, b.position.z, b.size.x / 2, b.size.z / 2, c, -s, s, c};
}

// Half the length of the box's shadow on the direction (nx, nz), which must be of unit length. The
// absolute values pick the farthest corner: half extents 3 and 1 give 3 along x at yaw 0, and
// about 2.83 at yaw 45.
float ProjectedRadius(const Box2& b, float nx, float nz) {
    return b.hx * std::abs(b.ax * nx + b.az * nz) + b.hz * std::abs(b.bx * nx + b.bz * nz);
}

}  // namespace

std::optional<ArenaData> ParseArena(std::string_view text, std::string* error) {
    Reader reader(error);
    Json root;
    try {
        // The arena is a few levels deep; a deeper document is refused while it is read, before
        // its nesting costs memory (the parser keeps a frame per level).
        root = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
            // Returning false would only drop the value while the parser read on; throwing ends
            // the parse at once. Of ten nested brackets the ninth is at depth 8 and passes, the
            // tenth throws.
            if (depth > kMaxDepth) throw TooDeep();
            return true;
        });
    } catch (const TooDeep&) {
        reader.Fail("document", "nested more than " + std::to_string(kMaxDepth) + " levels deep");
        return std::nullopt;
    } catch (const Json::exception& e) {
        // Syntax errors and numbers beyond double range alike. The library's message carries
        // the line and column; drop its "[json.exception...]" tag.
        std::string what = e.what();
        // Only the text up to the first "] " is dropped; a message without that mark is kept
        // whole.
        const auto tagEnd = what.find("] ");
        if (tagEnd != std::string::npos) what.erase(0, tagEnd + 2);
        reader.Fail("document", "not valid JSON (" + what + ")");
        return std::nullopt;
    }
    ArenaData arena;
    if (!ReadDocument(reader, root, &arena)) return std::nullopt;
    return arena;
}

// A missing file ends at the size query with the system's own reason. Errors from ParseArena name
// only the field, so the path is put in front here.
std::optional<ArenaData> LoadArena(const std::string& path, std::string* error) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) {
        if (error) *error = path + ": cannot open (" + ec.message() + ")";
        return std::nullopt;
    }
    // Tested before the file is opened, so an oversized one is never read into memory.
    if (bytes > kMaxFileBytes) {
        if (error) *error = path + ": " + std::to_string(bytes) + " bytes, too large for an arena";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The buffer iterators do not touch the stream's flags, so what shows here is a failed open,
    // which sets failbit without eofbit. Otherwise the empty text would be reported as bad JSON.
    if (!file.good() && !file.eof()) {
        if (error) *error = path + ": cannot read";
        return std::nullopt;
    }
    std::string reason;
    auto arena = ParseArena(text, &reason);
    if (!arena && error) *error = path + ": " + reason;
    return arena;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view BuildingKindName(BuildingKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind) return name;
    return "block";
}

// Dot products with the box axes bring the point into the building's own frame, where plain
// comparisons do. Points exactly on the edge count as inside, and the margin keeps the corners
// square. For a 4 by 2 footprint at the origin with yaw 90, (0, 1.5) is inside and (1.5, 0) is
// not.
bool FootprintContains(const BuildingDef& building, float x, float z, float margin) {
    const Box2 b = FootprintBox(building);
    const float dx = x - b.cx, dz = z - b.cz;
    const float lx = dx * b.ax + dz * b.az;
    const float lz = dx * b.bx + dz * b.bz;
    return std::abs(lx) <= b.hx + margin && std::abs(lz) <= b.hz + margin;
}

bool FootprintsOverlap(const BuildingDef& a, const BuildingDef& b) {
    // Separating axes: the two local axes of each footprint. Shared area below kTouch counts
    // as touching, so neighbours laid edge to edge do not overlap through rounding.
    constexpr float kTouch = 1e-3f;
    const Box2 p = FootprintBox(a), q = FootprintBox(b);
    const float dx = q.cx - p.cx, dz = q.cz - p.cz;
    const float axes[4][2] = {{p.ax, p.az}, {p.bx, p.bz}, {q.ax, q.az}, {q.bx, q.bz}};
    // One axis with a gap is enough to answer no; overlap needs all four to fail. Two unturned
    // boxes 10 wide with centres 10 apart along x give 10 >= 9.999 and are apart, while at 9.9
    // they overlap.
    for (const auto& n : axes) {
        const float distance = std::abs(dx * n[0] + dz * n[1]);
        if (distance >= ProjectedRadius(p, n[0], n[1]) + ProjectedRadius(q, n[0], n[1]) - kTouch)
            return false;
    }
    return true;
}

// Strips never turn, so half sizes suffice without a box. Edges count as road, and an arena
// without roads gives false.
bool OnRoad(const ArenaData& arena, float x, float z) {
    for (const RoadDef& r : arena.roads)
        if (std::abs(x - r.position.x) <= r.sizeX / 2 && std::abs(z - r.position.z) <= r.sizeZ / 2)
            return true;
    return false;
}

}  // namespace vorx
