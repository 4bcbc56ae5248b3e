/*
 * Checks arena data from two sources. Tests on the ArenaDataCommitted fixture share one cached
 * load of arena.json and hold it to the rules a playable city needs: counts, level spread, clear
 * roads, spaced spawn points. The plain tests need no such file for most of their work: they try
 * the footprint geometry on hand-made boxes, and feed ParseArena small JSON texts from ArenaText
 * with one section altered, matching part of the error. The geometry test matters to the city
 * checks too, since those trust FootprintsOverlap and FootprintContains for their verdicts.
 */
#include "scene/arena_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorx {
namespace {

// The committed arena, read once for the whole suite.
struct Loaded {
    // Empty when the load failed; error then carries the reason that SetUp prints.
    std::optional<ArenaData> arena;
    std::string error;
};

// The lambda runs on the first call only, because it initialises a function-local static. Later
// calls return the same object, so the reference stays valid across tests and a failed load is not
// retried.
const Loaded& Committed() {
    static const Loaded loaded = [] {
        Loaded l;
        l.arena = LoadArena(VORX_DATA_SOURCE_DIR "/arena.json", &l.error);
        return l;
    }();
    return loaded;
}

// Checks on the committed arena; a file that does not load fails each of them with its reason.
class ArenaDataCommitted : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so Arena() is not reached with
    // an empty optional.
    void SetUp() override { ASSERT_TRUE(Committed().arena) << Committed().error; }
    static const ArenaData& Arena() { return *Committed().arena; }
};

// Defined by exclusion: a kind added to BuildingKind counts as a prop until it is listed here.
bool IsProp(BuildingKind k) {
    return k != BuildingKind::Block && k != BuildingKind::Tower;
}

// Makes a footprint centred on (x, z), with yaw in degrees. The height of 1 is a filler, as the
// tests that use it look at the ground plane only. Fields not set here keep the defaults of
// BuildingDef.
BuildingDef Box(float x, float z, float sx, float sz, float yaw = 0) {
    BuildingDef b;
    b.position = {x, 0, z};
    b.size = {sx, 1, sz};
    b.yaw = yaw;
    return b;
}

TEST_F(ArenaDataCommitted, LoadsWhole) {
    const ArenaData& arena = Arena();
    EXPECT_EQ(arena.buildings.size(), 1206u);

    ASSERT_EQ(arena.pools.size(), 4u);
    const char* kinds[] = {"crush", "explosion", "debris", "impact"};
    // Pools are matched by index, so the order in the file is part of the check, not just the set
    // of kinds.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(arena.pools[k].kind, kinds[k]);
        EXPECT_GE(arena.pools[k].size, 8);
        EXPECT_LE(arena.pools[k].size, 16);
    }

    ASSERT_EQ(arena.colors.size(), 12u);
    for (std::size_t a = 0; a < arena.colors.size(); ++a)
        for (std::size_t b = a + 1; b < arena.colors.size(); ++b)
            EXPECT_FALSE(arena.colors[a] == arena.colors[b]) << "colours " << a << " and " << b;

    // Testing the shorter side against 150 and the longer against 250 holds both sides in that
    // range, whichever way the arena is elongated.
    const float width = arena.bounds.maxX - arena.bounds.minX;
    const float depth = arena.bounds.maxZ - arena.bounds.minZ;
    EXPECT_GE(std::min(width, depth), 150.0f);
    EXPECT_LE(std::max(width, depth), 250.0f);
    EXPECT_GT(arena.bounds.wallHeight, 0.0f);

    // The default path finds the same file in a build tree.
    std::string error;
    const auto viaDefault = LoadArena(DefaultArenaPath(), &error);
    ASSERT_TRUE(viaDefault) << error;
    EXPECT_EQ(viaDefault->buildings.size(), arena.buildings.size());
}

TEST_F(ArenaDataCommitted, BuildingsComeInTwoKinds) {
    const ArenaData& arena = Arena();
    std::size_t dest = 0, props = 0, neverSeeThrough = 0;
    for (const BuildingDef& b : arena.buildings) {
        // Adds the building's name to every failure in this iteration, which the bare comparisons
        // below would not show.
        SCOPED_TRACE(b.name);
        if (b.tag == "dest") {
            ++dest;
            EXPECT_EQ(b.layer, 8);
            EXPECT_FALSE(IsProp(b.kind));
            if (b.name.back() == '-') ++neverSeeThrough;
        } else {
            // An unknown tag ends the whole test here, so the totals after the loop are compared
            // only when every building fell into one of the two groups.
            ASSERT_EQ(b.tag, "Destructible");
            ++props;
            EXPECT_EQ(b.layer, 0);
            EXPECT_TRUE(IsProp(b.kind)) << BuildingKindName(b.kind);
            // Props are street furniture a fresh tank can crush or chip.
            EXPECT_LE(std::max({b.size.x, b.size.y, b.size.z}), 2.5f);
            EXPECT_LE(b.level, 2);
            EXPECT_NE(b.name.back(), '-');
        }
        EXPECT_GE(b.mainLevel, 1);
    }
    EXPECT_GT(dest, 300u);
    EXPECT_GT(props, 300u);
    EXPECT_GT(neverSeeThrough, 0u);
    EXPECT_LT(neverSeeThrough, dest / 2);
}

// A tank needs 10 x its level in steps for each level-up, so a level-L building is worth a
// tenth of a level to a level-L tank: every level a match can reach needs plenty of buildings
// of that level, and the towers must stay out of reach of one match.
TEST_F(ArenaDataCommitted, LevelsMakeAClimb) {
    const ArenaData& arena = Arena();
    std::map<int, int> perLevel;
    int towers = 0;
    for (const BuildingDef& b : arena.buildings) {
        // operator[] starts a level it has not seen at zero, so no separate insertion is needed.
        ++perLevel[b.level];
        if (b.kind == BuildingKind::Tower) {
            ++towers;
            EXPECT_GE(b.level, 20) << b.name;
            // A tower of level 20 must therefore have a mainLevel of 80 or more.
            EXPECT_GE(b.mainLevel, 4 * b.level) << b.name;
        }
    }
    EXPECT_GE(perLevel[1], 300);
    // A level with no buildings reads as 0 and fails with its number. The lookup also inserts that
    // zero entry, which does not disturb the sum below because it covers only levels above 10.
    for (int level = 2; level <= 10; ++level)
        EXPECT_GE(perLevel[level], 20) << "level " << level;
    int aboveTen = 0;
    for (const auto& [level, count] : perLevel)
        if (level > 10) aboveTen += count;
    EXPECT_GT(aboveTen, 0);
    EXPECT_LT(aboveTen, 150);
    EXPECT_GE(towers, 2);
    EXPECT_LE(towers, 8);
}

TEST_F(ArenaDataCommitted, CityHasNoOverlapsAndKeepsRoadsClear) {
    const ArenaData& arena = Arena();
    const auto& bs = arena.buildings;
    // Visits each pair once, about 727,000 pairs for 1206 buildings. One direction is enough as
    // long as FootprintsOverlap is symmetric, which FootprintsTurnWithYaw checks with swapped
    // arguments.
    for (std::size_t a = 0; a < bs.size(); ++a) {
        const BuildingDef& b = bs[a];
        for (std::size_t c = a + 1; c < bs.size(); ++c)
            EXPECT_FALSE(FootprintsOverlap(b, bs[c])) << b.name << " overlaps " << bs[c].name;
        // Each road is turned into an unrotated box so that the same overlap test serves. A
        // building may touch the kerb, because footprints that meet edge to edge do not count as
        // overlapping.
        for (const RoadDef& road : arena.roads)
            EXPECT_FALSE(
                FootprintsOverlap(b, Box(road.position.x, road.position.z, road.sizeX, road.sizeZ)))
                << b.name << " stands on a road";
        // Half the diagonal is the radius of the circle around the footprint, so the wall check
        // holds at any yaw without using it. A 3 by 4 building gets a reach of 2.5, a little
        // stricter than its real extent when it stands square to the walls.
        const float reach = std::hypot(b.size.x, b.size.z) / 2;
        EXPECT_TRUE(b.position.x - reach >= arena.bounds.minX &&
                    b.position.x + reach <= arena.bounds.maxX &&
                    b.position.z - reach >= arena.bounds.minZ &&
                    b.position.z + reach <= arena.bounds.maxZ)
            << b.name << " is outside the walls";
    }
}

// A tank placed on a spawn point or driving over a pickup must be on open road, not wedged
// against a building.
TEST_F(ArenaDataCommitted, SpawnPointsAndPickupsStandOnOpenRoad) {
    const ArenaData& arena = Arena();
    // True when the point, widened by margin, is outside every footprint.
    auto clear = [&](Vec3 p, float margin) {
        return std::none_of(
            arena.buildings.begin(), arena.buildings.end(),
            [&](const BuildingDef& b) { return FootprintContains(b, p.x, p.z, margin); });
    };
    // Generic because spawn points and pickups go through the same check; it needs only a position
    // member on the entries.
    auto pairwiseApart = [](const auto& points, float distance) {
        for (std::size_t a = 0; a < points.size(); ++a)
            for (std::size_t b = a + 1; b < points.size(); ++b)
                EXPECT_GE(Vec3::Distance(points[a].position, points[b].position), distance)
                    << "entries " << a << " and " << b;
    };

    EXPECT_GE(arena.spawnPoints.size(), 16u);
    for (std::size_t i = 0; i < arena.spawnPoints.size(); ++i) {
        const Vec3 p = arena.spawnPoints[i].position;
        EXPECT_TRUE(OnRoad(arena, p.x, p.z)) << "spawn point " << i;
        EXPECT_TRUE(clear(p, 2.0f)) << "spawn point " << i;
    }
    pairwiseApart(arena.spawnPoints, 10.0f);

    EXPECT_GE(arena.pickups.size(), 12u);
    std::set<int> types, quadrants;
    for (std::size_t i = 0; i < arena.pickups.size(); ++i) {
        const Vec3 p = arena.pickups[i].position;
        EXPECT_TRUE(OnRoad(arena, p.x, p.z)) << "pickup " << i;
        EXPECT_TRUE(clear(p, 1.0f)) << "pickup " << i;
        types.insert(arena.pickups[i].type);
        // Numbers the quadrants 0 to 3, one bit for each axis: x = 5, z = -3 gives 1, and x = -5,
        // z = 3 gives 2. A coordinate of exactly 0 counts with the negative side.
        quadrants.insert((p.x > 0 ? 1 : 0) + (p.z > 0 ? 2 : 0));
    }
    // Set equality works both ways: each of the three types must occur, and no other may.
    EXPECT_EQ(types, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(quadrants.size(), 4u) << "pickups are not spread over the city";
    pairwiseApart(arena.pickups, 10.0f);
}

TEST(ArenaData, FootprintsTurnWithYaw) {
    struct Case {
        const char* what;
        BuildingDef a, b;
        bool overlap;
    };
    // The 6 by 1 box turned 90 covers x -0.5 to 0.5 and z -3 to 3, so it meets the box spanning z
    // 2 to 3 but not the one spanning x 2 to 3. The 2 by 2 diamond has its tips at 1.41. The
    // square at (1.9, 1.9) has its nearest corner at (0.9, 0.9), whose sum 1.8 lies beyond the
    // diamond's edge, where x + z is 1.41. The square at 2.2 starts at x = 1.2, inside the tip.
    const Case cases[] = {
        {"apart", Box(0, 0, 2, 2), Box(3, 0, 2, 2), false},
        {"edge to edge", Box(0, 0, 2, 2), Box(2, 0, 2, 2), false},
        {"sharing area", Box(0, 0, 2, 2), Box(1.5f, 1.5f, 2, 2), true},
        {"one inside the other", Box(0, 0, 6, 6), Box(0.5f, 0, 1, 1), true},
        // A long thin box turned a quarter reaches along z instead of x.
        {"turned 90 reaches along z", Box(0, 0, 6, 1, 90), Box(0, 2.5f, 1, 1), true},
        {"turned 90 no longer along x", Box(0, 0, 6, 1, 90), Box(2.5f, 0, 1, 1), false},
        // Diamond corner next to a box: the bounding squares meet, the shapes do not.
        {"diamond beside a square", Box(0, 0, 2, 2, 45), Box(1.9f, 1.9f, 2, 2), false},
        {"diamond tip inside a square", Box(0, 0, 2, 2, 45), Box(2.2f, 0, 2, 2), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FootprintsOverlap(c.a, c.b), c.overlap) << c.what;
        // Swapping the arguments catches a test that looks only along the axes of the first box.
        EXPECT_EQ(FootprintsOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }

    // Centred away from the origin, so turning about the world origin instead of the box's centre
    // would show. It covers x 9.5 to 10.5 and z -3 to 3: 10.8 is outside, but a margin of 0.5
    // moves that edge to 11.
    const BuildingDef bar = Box(10, 0, 6, 1, 90);
    EXPECT_TRUE(FootprintContains(bar, 10, 2.9f));
    EXPECT_FALSE(FootprintContains(bar, 12.9f, 0));
    EXPECT_FALSE(FootprintContains(bar, 10.8f, 0));
    EXPECT_TRUE(FootprintContains(bar, 10.8f, 0, 0.5f));
}

// A small valid arena written as text, one section per field, so each bad case changes one
// thing. An empty section leaves the field out.
struct ArenaText {
    // Each field holds raw JSON, so a string value carries its own quotes and a case can put in
    // text of the wrong type or broken syntax.
    std::string format = "1";
    std::string seed = "7";
    std::string bounds = R"({"min":[-10,-10],"max":[10,10],"wallHeight":4,"wallThickness":2})";
    // Twelve is the smallest count the parser takes here, as the bad case with 11 shows.
    std::string colors = Repeat(R"("#1E88E5")", 12);
    std::string pools = R"([{"kind":"crush","size":2},{"kind":"explosion","size":2},)"
                        R"({"kind":"debris","size":2},{"kind":"impact","size":2}])";
    std::string roads = R"([{"pos":[0,0],"size":[20,4]}])";
    std::string spawnPoints = Repeat(R"({"pos":[1,0],"yaw":90})", 12);
    std::string pickups = R"([{"pos":[-5,0],"type":2}])";
    std::string buildings = "[" + Building() + "]";

    // Joins n copies into a JSON array: "5" three times gives [5,5,5], and n = 0 gives []. The
    // item is inserted as it stands, without quoting or escaping.
    static std::string Repeat(const std::string& item, int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i)
            out += (i ? "," : "") + item;
        return out + "]";
    }

    // One building; `key` takes `value` instead of its default, or is left out when empty.
    static std::string Building(const std::string& key = "", const std::string& value = "") {
        const std::pair<std::string, std::string> fields[] = {
            {"name", R"("shop_1")"}, {"tag", R"("dest")"},  {"layer", "8"},
            {"kind", R"("block")"},  {"level", "3"},        {"mainLevel", "7"},
            {"pos", "[4,5]"},        {"size", "[2,3,2.5]"}, {"yaw", "90"},
        };
        std::string out = "{";
        for (const auto& [k, v] : fields) {
            // With the default empty key no name matches, so Building() yields every default. A
            // misspelt key does the same, and the bad case using it then fails because the arena
            // parses.
            const std::string& text = k == key ? value : v;
            if (text.empty()) continue;
            // Checks what has been written rather than the loop index, so leaving out the first
            // field does not produce a leading comma.
            if (out.size() > 1) out += ",";
            out += "\"" + k + "\":" + text;
        }
        return out + "}";
    }

    // Assembles the sections into one JSON object. The table holds pointers to the fields, so an
    // edit made before the call is picked up and the section texts are not copied into it.
    std::string Text() const {
        const std::pair<const char*, const std::string*> sections[] = {
            {"format", &format},           {"seed", &seed},       {"bounds", &bounds},
            {"colors", &colors},           {"pools", &pools},     {"roads", &roads},
            {"spawnPoints", &spawnPoints}, {"pickups", &pickups}, {"buildings", &buildings},
        };
        std::string out = "{";
        for (const auto& [key, value] : sections) {
            if (value->empty()) continue;
            if (out.size() > 1) out += ",";
            out += std::string("\"") + key + "\":" + *value;
        }
        return out + "}";
    }
};

// The expected values are the defaults of ArenaText, so the two have to change together. This test
// also shows that the unedited text parses, without which the rejections in the next test would
// prove nothing.
TEST(ArenaData, SmallArenaReadsEveryField) {
    std::string error;
    const auto arena = ParseArena(ArenaText{}.Text(), &error);
    ASSERT_TRUE(arena) << error;
    EXPECT_EQ(arena->seed, 7u);
    ASSERT_EQ(arena->buildings.size(), 1u);
    const BuildingDef& b = arena->buildings[0];
    EXPECT_EQ(b.name, "shop_1");
    EXPECT_EQ(b.kind, BuildingKind::Block);
    EXPECT_EQ(b.level, 3);
    EXPECT_EQ(b.mainLevel, 7);
    EXPECT_EQ(b.position, Vec3(4, 0, 5));  // [x, z] on the ground
    EXPECT_EQ(b.size, Vec3(2, 3, 2.5f));
    EXPECT_EQ(b.yaw, 90.0f);
    EXPECT_EQ(arena->colors[0], Color::FromHex(0x1E88E5));
    EXPECT_EQ(arena->pickups[0].type, 2);
    EXPECT_EQ(arena->bounds.maxZ, 10.0f);
    // The road is centred on its position: size [20,4] at the origin spans x -10 to 10 and z -2 to
    // 2, so z = 1.9 is on it and 2.5 is not.
    EXPECT_TRUE(OnRoad(*arena, 9.5f, 1.9f));
    EXPECT_FALSE(OnRoad(*arena, 0, 2.5f));
}

TEST(ArenaData, BadInputIsRejectedWithAReason) {
    using Edit = std::function<void(ArenaText&)>;
    // Captures by copy because key and value are parameters that are gone by the time the returned
    // edit runs.
    auto building = [](std::string key, std::string value) -> Edit {
        return [=](ArenaText& t) { t.buildings = "[" + ArenaText::Building(key, value) + "]"; };
    };
    struct Case {
        const char* what;
        Edit edit;
        // Only a part of the message, matched with find, so the rest of the wording is free to
        // change.
        const char* reason;
    };
    // Cases that aim at one entry keep the count valid, so the count check does not answer first:
    // the bad colour is repeated 12 times. The numbers probe different limits:
    // 18446744073709551615 is the largest unsigned 64-bit value, 1e300 fits a double but not a
    // float, and 1e400 fits neither, so it is refused as JSON before any field check.
    const Case cases[] = {
        {"cut short", [](ArenaText& t) { t.buildings = "[{\"name\":"; }, "not valid JSON"},
        {"newer format", [](ArenaText& t) { t.format = "2"; }, "format: version 2"},
        {"seed missing", [](ArenaText& t) { t.seed.clear(); }, "seed: missing"},
        {"negative seed", [](ArenaText& t) { t.seed = "-3"; }, "seed: expected"},
        {"bounds inverted",
         [](ArenaText& t) {
             t.bounds = R"({"min":[10,10],"max":[-10,-10],"wallHeight":4,"wallThickness":2})";
         },
         "bounds: min must lie below max"},
        {"too few colours", [](ArenaText& t) { t.colors = ArenaText::Repeat(R"("#FFFFFF")", 11); },
         "colors: 11 entries"},
        {"colour not hex", [](ArenaText& t) { t.colors = ArenaText::Repeat(R"("#12345G")", 12); },
         "colors[0]: expected a colour"},
        {"three pools",
         [](ArenaText& t) { t.pools = ArenaText::Repeat(R"({"kind":"crush","size":2})", 3); },
         "pools: 3 entries, exactly 4"},
        {"empty pool",
         [](ArenaText& t) { t.pools = ArenaText::Repeat(R"({"kind":"crush","size":0})", 4); },
         "pools[0].size"},
        {"too few spawn points",
         [](ArenaText& t) { t.spawnPoints = ArenaText::Repeat(R"({"pos":[1,0],"yaw":0})", 11); },
         "spawnPoints: 11 entries"},
        {"spawn point without yaw",
         [](ArenaText& t) { t.spawnPoints = ArenaText::Repeat(R"({"pos":[1,0]})", 12); },
         "spawnPoints[0].yaw: missing"},
        {"unknown pickup type", [](ArenaText& t) { t.pickups = R"([{"pos":[0,0],"type":3}])"; },
         "pickups[0].type"},
        {"no buildings", [](ArenaText& t) { t.buildings = "[]"; }, "buildings: 0 entries"},
        {"building not an object", [](ArenaText& t) { t.buildings = "[5]"; },
         "buildings[0]: expected an object"},
        {"name missing", building("name", ""), "buildings[0].name: missing"},
        {"unknown tag", building("tag", R"("house")"), "buildings[0].tag"},
        {"unknown kind", building("kind", R"("castle")"), "buildings[0].kind: unknown kind"},
        {"level zero", building("level", "0"), "buildings[0].level"},
        {"level as text", building("level", R"("5")"), "buildings[0].level"},
        {"level with a fraction", building("level", "2.5"), "buildings[0].level"},
        {"layer past 64 bits", building("layer", "18446744073709551615"), "buildings[0].layer"},
        {"strength missing", building("mainLevel", ""), "buildings[0].mainLevel: missing"},
        {"size of two numbers", building("size", "[2,3]"), "buildings[0].size: expected an array"},
        {"negative height", building("size", "[2,-1,2]"), "buildings[0].size[1]"},
        {"position out of range", building("pos", "[1e300,0]"), "buildings[0].pos[0]"},
        {"position past double range", building("pos", "[1e400,0]"), "not valid JSON"},
        {"level past any climb", building("level", "2147483647"), "buildings[0].level"},
        {"nested too deep",
         [](ArenaText& t) { t.pickups = std::string(9, '[') + std::string(9, ']'); },
         "nested more than"},
        {"too many spawn points",
         [](ArenaText& t) { t.spawnPoints = ArenaText::Repeat(R"({"pos":[1,0],"yaw":0})", 1001); },
         "spawnPoints: 1001 entries, at most"},
        {"too many colours",
         [](ArenaText& t) { t.colors = ArenaText::Repeat(R"("#FFFFFF")", 1001); },
         "colors: 1001 entries, at most"},
    };
    // Every case starts from a fresh valid text, so edits do not add up and the reason belongs to
    // that one change.
    for (const Case& c : cases) {
        ArenaText text;
        c.edit(text);
        std::string error;
        EXPECT_FALSE(ParseArena(text.Text(), &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << c.what << ": got \"" << error << "\", expected it to mention \"" << c.reason << "\"";
    }

    // Documents that are not arenas at all.
    for (const char* text : {"", "[1,2]", "null", "{\"format\":1,", "\xff\xfe"}) {
        // "[1,2]" and "null" are valid JSON with the wrong top level, while the others fail as
        // JSON. Only a non-empty reason is asked for here.
        std::string error;
        EXPECT_FALSE(ParseArena(text, &error)) << '"' << text << '"';
        EXPECT_FALSE(error.empty()) << '"' << text << '"';
    }
}

TEST(ArenaData, MissingOrDamagedFileIsAnError) {
    std::string error;
    EXPECT_FALSE(LoadArena("/nonexistent/arena.json", &error));
    EXPECT_NE(error.find("/nonexistent/arena.json: cannot open"), std::string::npos) << error;
    // The error pointer is optional: without it the failure shows only in the empty result.
    EXPECT_FALSE(LoadArena("/nonexistent/arena.json", nullptr));

    // The real file cut in half, at a point inside the building list.
    std::string whole;
    {
        // Binary mode keeps the bytes as stored, with no line-ending translation.
        std::FILE* f = std::fopen(VORX_DATA_SOURCE_DIR "/arena.json", "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        // The last block is usually short, so n bytes are appended rather than the whole buffer; a
        // return of 0 ends the loop.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            whole.append(buf, n);
        std::fclose(f);
    }
    // Drops the message from the missing file, so the text checked below can only come from this
    // parse.
    error.clear();
    // The view has no terminator at the cut, since the rest of the text follows it in memory. The
    // parser must stop at the given length to notice the damage.
    EXPECT_FALSE(ParseArena(std::string_view(whole).substr(0, whole.size() / 2), &error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
}

}  // namespace
}  // namespace vorx
