// The baked nav mesh: the committed file loads, paths run around the buildings between the spawn
// points, points inside buildings snap to their edges, removed buildings open their lots (also
// all at once, beyond the tile cache's queue sizes), and damaged files are refused whole.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "engine/core/debug.h"
#include "engine/nav/mesh_state.h"
#include "engine/nav/nav_internal.h"
#include "nav_fixture.h"

namespace vorx::navtest {
namespace {

class NavMeshTest : public NavTest {
protected:
    /// True when some point of the polyline, sampled every 0.25 units, lies inside a "dest"
    /// footprint grown by `margin`.
    static bool CrossesABuilding(const std::vector<Vec3>& corners, float margin) {
        for (size_t i = 1; i < corners.size(); ++i) {
            const Vec3 a = corners[i - 1], b = corners[i];
            const int samples = 1 + static_cast<int>(Vec3::Distance(a, b) / 0.25f);
            for (int k = 0; k <= samples; ++k) {
                const Vec3 p = Vec3::Lerp(a, b, static_cast<float>(k) / samples);
                if (BuildingAt(p.x, p.z, margin) >= 0) return true;
            }
        }
        return false;
    }
    static bool Blocked(Vec3 p) { return !mesh().SamplePosition(p, 0.1f, nullptr); }
};

TEST_F(NavMeshTest, CommittedMeshHasAnObstacleForEveryBlockBuilding) {
    int dest = 0;
    for (size_t i = 0; i < arena().buildings.size(); ++i) {
        const bool isDest = arena().buildings[i].tag == "dest";
        dest += isDest;
        EXPECT_EQ(mesh().HasObstacle(static_cast<int>(i)), isDest) << "building " << i;
    }
    EXPECT_EQ(mesh().obstacleCount(), dest);
    EXPECT_EQ(mesh().buildingCount(), static_cast<int>(arena().buildings.size()));
    EXPECT_TRUE(mesh().upToDate());
    EXPECT_FALSE(mesh().HasObstacle(-1));
    EXPECT_FALSE(mesh().HasObstacle(static_cast<int>(arena().buildings.size())));
}

TEST_F(NavMeshTest, EverySpawnPointReachesEveryOtherAroundTheBuildings) {
    std::vector<Vec3> corners;
    const int n = static_cast<int>(arena().spawnPoints.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(mesh().CalculatePath(spawn(i), spawn(j), corners),
                      NavMeshPathStatus::PathComplete)
                << i << " -> " << j;
            EXPECT_LT(Vec3::Distance(corners.back(), spawn(j)), 0.05f);
            // Sampling every segment is slow; the paths from one point cover the whole city.
            if (i == 0) {
                EXPECT_FALSE(CrossesABuilding(corners, 0.1f)) << i << " -> " << j;
            }
        }
}

TEST_F(NavMeshTest, PointInsideABuildingSnapsToTheEdgeOfItsFootprint) {
    const float r = mesh().settings().agentRadius;
    int snapped = 0;
    for (size_t i = 0; i < arena().buildings.size(); ++i) {
        const BuildingDef& b = arena().buildings[i];
        if (b.tag != "dest") continue;
        const float reach = 0.5f * Vec2(b.size.x, b.size.z).magnitude() + r + 1.0f;
        Vec3 hit;
        if (!mesh().SamplePosition(b.position, reach, &hit)) continue;
        ++snapped;
        // The mesh keeps about the agent radius from every wall (contours may cut a corner
        // by up to 1.3 cells).
        EXPECT_FALSE(FootprintContains(b, hit.x, hit.z, r - 0.35f)) << "building " << i;
    }
    // Every block has a ring of buildings facing the roads.
    EXPECT_GT(snapped, 200);

    // The first building stands at a block's corner: its centre snaps just outside its wall.
    const BuildingDef& corner = arena().buildings[0];
    Vec3 hit;
    ASSERT_TRUE(mesh().SamplePosition(corner.position, 5, &hit));
    EXPECT_FALSE(FootprintContains(corner, hit.x, hit.z, r - 0.35f));
    EXPECT_TRUE(FootprintContains(corner, hit.x, hit.z, r + 0.5f));
}

TEST_F(NavMeshTest, RemovingABuildingOpensItsLotUntilTheCityIsRestored) {
    const BuildingDef& b = arena().buildings[0];
    std::vector<Vec3> corners;
    ASSERT_TRUE(Blocked(b.position));
    ASSERT_EQ(mesh().CalculatePath(spawn(0), b.position, corners, 5.0f),
              NavMeshPathStatus::PathComplete);  // to the snapped point at its edge
    EXPECT_GT(Vec3::Distance(corners.back(), b.position), 1.0f);

    EXPECT_TRUE(mesh().RemoveObstacle(0));
    EXPECT_FALSE(mesh().RemoveObstacle(0));
    EXPECT_FALSE(mesh().HasObstacle(0));
    EXPECT_EQ(mesh().removedObstacleCount(), 1);
    EXPECT_FALSE(mesh().upToDate());
    EXPECT_TRUE(Blocked(b.position)) << "changes land only when the mesh updates";
    mesh().Flush();
    EXPECT_TRUE(mesh().upToDate());
    EXPECT_FALSE(Blocked(b.position));
    ASSERT_EQ(mesh().CalculatePath(spawn(0), b.position, corners), NavMeshPathStatus::PathComplete);
    EXPECT_LT(Vec3::Distance(corners.back(), b.position), 0.05f);
    EXPECT_TRUE(Blocked(arena().buildings[1].position)) << "the neighbour still stands";

    mesh().RestoreObstacles();
    EXPECT_TRUE(mesh().HasObstacle(0));
    EXPECT_EQ(mesh().removedObstacleCount(), 0);
    EXPECT_TRUE(Blocked(b.position));
}

TEST_F(NavMeshTest, TileRebuildsInPlayReuseDetoursBlocks) {
    // Falls across the city and a restore, as in a match; the first round stocks the free lists.
    auto round = [&] {
        for (int i = 0; i < 40; i += 4)
            mesh().RemoveObstacle(i);
        mesh().Flush();
        mesh().RestoreObstacles();
        mesh().Flush();
    };
    round();
    const int64_t blocks = nav_internal::DetourHeapBlocks();
    for (int i = 0; i < 3; ++i)
        round();
    EXPECT_EQ(nav_internal::DetourHeapBlocks(), blocks);
    EXPECT_TRUE(Blocked(arena().buildings[0].position));
}

TEST_F(NavMeshTest, UpdateRebuildsAFewTilesPerCall) {
    // A building whose grown box crosses a tile edge touches at least two tiles.
    const NavBakeSettings& s = mesh().settings();
    const int index = FindBuilding([&](const BuildingDef& b) {
        const float ts = s.tileSize();
        const float reach = 0.5f * std::max(b.size.x, b.size.z) + s.agentRadius;
        auto tile = [&](float v, float o) { return static_cast<int>(std::floor((v - o) / ts)); };
        return tile(b.position.x - reach, s.origin[0]) != tile(b.position.x + reach, s.origin[0]);
    });
    ASSERT_GE(index, 0);
    const int64_t before = mesh().tileBuildCount();
    ASSERT_TRUE(mesh().RemoveObstacle(index));
    EXPECT_FALSE(mesh().Update(1));
    EXPECT_EQ(mesh().tileBuildCount(), before + 1);
    EXPECT_TRUE(mesh().Update(INT_MAX));
    EXPECT_GE(mesh().tileBuildCount(), before + 2);
    EXPECT_TRUE(mesh().Update(INT_MAX)) << "nothing left to do";
}

TEST_F(NavMeshTest, RemovingEveryBuildingAtOnceClearsTheWholeGround) {
    // Far more tiles than the tile cache's request and update lists hold at once.
    std::vector<int> dest;
    for (size_t i = 0; i < arena().buildings.size(); ++i)
        if (mesh().RemoveObstacle(static_cast<int>(i))) dest.push_back(static_cast<int>(i));
    ASSERT_EQ(static_cast<int>(dest.size()), mesh().obstacleCount());
    mesh().Flush();
    for (int i : dest)
        EXPECT_FALSE(Blocked(arena().buildings[i].position)) << "building " << i;

    mesh().RestoreObstacles();
    for (int i : dest)
        EXPECT_TRUE(Blocked(arena().buildings[i].position)) << "building " << i;
}

TEST_F(NavMeshTest, RestoredCityAnswersExactlyAsAFreshlyLoadedOne) {
    std::string error;
    const std::unique_ptr<NavMesh> fresh = NavMesh::Load(kNavPath, &error);
    ASSERT_TRUE(fresh) << error;
    auto same = [&] {
        int differ = 0;
        for (float x = -100; x <= 100; x += 1.5f)
            for (float z = -100; z <= 100; z += 1.5f) {
                Vec3 a, b;
                const bool ha = mesh().SamplePosition({x, 0, z}, 0.75f, &a);
                const bool hb = fresh->SamplePosition({x, 0, z}, 0.75f, &b);
                if (ha != hb || (ha && !(a == b))) ++differ;
            }
        std::vector<Vec3> pa, pb;
        for (int i = 1; i < 8; ++i) {
            mesh().CalculatePath(spawn(0), spawn(i), pa);
            fresh->CalculatePath(spawn(0), spawn(i), pb);
            if (pa != pb) ++differ;
        }
        return differ;
    };
    // Twice: the second round starts from a restored city. The last removals of each round are
    // still queued when the city is restored.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int n = 0;
        for (size_t i = round; i < arena().buildings.size(); i += 3)
            if (mesh().RemoveObstacle(static_cast<int>(i)) && ++n == 60) mesh().Flush();
        ASSERT_GT(n, 60);
        EXPECT_GT(same(), 0) << "removals must show before the city is restored";
        mesh().RestoreObstacles();
        EXPECT_EQ(same(), 0);
    }
}

TEST_F(NavMeshTest, PropsAndUnknownIndicesHaveNoObstacle) {
    const int prop = [] {
        for (size_t i = 0; i < arena().buildings.size(); ++i)
            if (arena().buildings[i].tag == "Destructible") return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GE(prop, 0);
    EXPECT_FALSE(mesh().RemoveObstacle(prop));
    EXPECT_FALSE(mesh().RemoveObstacle(-1));
    EXPECT_FALSE(mesh().RemoveObstacle(1 << 20));
    EXPECT_EQ(mesh().removedObstacleCount(), 0);
    // Props stay drivable: tanks crush them.
    EXPECT_FALSE(Blocked(arena().buildings[static_cast<size_t>(prop)].position));
}

TEST_F(NavMeshTest, QueriesFarFromTheMeshFindNothing) {
    std::vector<Vec3> corners{Vec3::one()};
    EXPECT_EQ(mesh().CalculatePath(spawn(0), {500, 0, 500}, corners),
              NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(corners.empty());
    EXPECT_FALSE(mesh().SamplePosition({500, 0, 500}, 10, nullptr));
    EXPECT_FALSE(mesh().SamplePosition(spawn(0), -1, nullptr));
}

// A point found over the polygon a nearby point snapped to (or over a neighbour of it) must snap
// to itself, exactly, as the full search would have it: agents chasing a moving point rely on it.
// Points on the half-cell lattice land on polygon edges and corners too. After half the
// buildings fall, the polygons found before are tried again, as an agent does: those of rebuilt
// tiles are no longer valid and are searched afresh.
TEST_F(NavMeshTest, PointOverTheLastPolygonSnapsToItselfAsTheSearchDoes) {
    nav_internal::MeshState& s = mesh().state();
    const NavBakeSettings& bake = mesh().settings();
    const float step = bake.cellSize * 0.5f;
    const int cells = bake.tileCells * 2;
    auto at = [&](int ix, int iz) {
        return Vec3{bake.origin[0] + static_cast<float>(ix) * step, 0.0f,
                    bake.origin[2] + static_cast<float>(iz) * step};
    };
    struct Anchor {
        int x, z;
        unsigned int ref;
    };
    std::vector<Anchor> anchors;
    for (int tz = 0; tz < bake.tilesZ; ++tz)
        for (int tx = 0; tx < bake.tilesX; ++tx)
            for (int k = 1; k < cells; k += 13)
                anchors.push_back({tx * cells + k, tz * cells + (k * 7) % cells, 0});
    for (bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt);
        int kept = 0;
        if (rebuilt) {
            for (int b = 0; b < mesh().buildingCount(); b += 2)
                mesh().RemoveObstacle(b);
            mesh().Flush();
        }
        int over = 0, checked = 0;
        for (Anchor& a : anchors) {
            float nearest[3];
            if (s.FlatGround(a.ref))
                ++kept;
            else
                a.ref = s.NearestPoly(at(a.x, a.z), 1.0f, nearest);
            if (!s.FlatGround(a.ref)) continue;
            // A ring of neighbours up to two cells away.
            for (int dz = -4; dz <= 4; ++dz)
                for (int dx = -4; dx <= 4; ++dx) {
                    const Vec3 p = at(a.x + dx, a.z + dz);
                    ++checked;
                    if (!s.FlatPolyUnder(a.ref, p)) continue;
                    ++over;
                    ASSERT_NE(s.NearestPoly(p, 1.0f, nearest), 0u) << p.x << "," << p.z;
                    ASSERT_EQ(nearest[0], p.x);
                    ASSERT_EQ(nearest[2], p.z);
                }
        }
        // Most neighbours share the anchor's polygon; the rest were searched in full.
        EXPECT_GT(over, checked / 4);
        EXPECT_LT(over, checked);
        if (rebuilt) {
            EXPECT_GT(kept, 0);
            EXPECT_LT(kept, static_cast<int>(anchors.size()));
        }
    }
    EXPECT_FALSE(s.FlatGround(0));
    EXPECT_EQ(s.FlatPolyUnder(0, {10, 0, 10}), 0u);
}

class NavFileTest : public NavTest {
protected:
    static std::vector<uint8_t> Committed() {
        std::ifstream f(kNavPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(NavFileTest, RoundTripsTheCommittedFileByteForByte) {
    const std::vector<uint8_t> bytes = Committed();
    std::string error;
    const auto data = ReadNavData(bytes, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(WriteNavData(*data), bytes);
    EXPECT_EQ(static_cast<int>(data->obstacles.size()), mesh().obstacleCount());
}

TEST_F(NavFileTest, DamagedFilesAreRefusedWhole) {
    const std::vector<uint8_t> good = Committed();
    // The first tile's bytes start after the 76-byte header and its 4-byte length.
    constexpr size_t kFirstTile = 80;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", cut(20)},
        {"tiles cut short", cut(good.size() / 2)},
        {"one byte short", cut(good.size() - 1)},
        {"a byte too many", longer},
        {"wrong magic", with(0, 'X')},
        {"another version", with(4, 99)},
        {"damaged tile header", with(kFirstTile, 0)},
        {"damaged compressed tile", with(kFirstTile + 60, good[kFirstTile + 60] ^ 0x5A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(NavMesh::FromBytes(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Files that parse but carry hostile values: each is refused whole with a reason, before any
// count sizes an allocation or a value reaches Detour (they once hung in the power-of-two
// helper, allocated gigabytes, crashed in the tile cache's destructor, read null in a path query
// or spent seconds walking an obstacle's tiles).
TEST_F(NavFileTest, HostileValuesAreRefusedBeforeUse) {
    const std::vector<uint8_t> good = Committed();
    const std::optional<NavData> base = ReadNavData(good, nullptr);
    ASSERT_TRUE(base);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    auto tileBound = [](int index, float value) {
        return [index, value](NavData& d) {
            // The layer header leads the tile: magic, version, tx, ty, tlayer, bmin[3], bmax[3].
            std::memcpy(d.tiles[0].data() + 20 + 4 * index, &value, 4);
        };
    };
    struct Case {
        const char* name;
        std::function<void(NavData&)> edit;
    };
    const Case cases[] = {
        {"polygons per tile past 2^30",
         [](NavData& d) { d.settings.maxPolysPerTile = (1 << 30) + 1; }},
        {"building count of 4 billion", [](NavData& d) { d.buildingCount = 0xFFFFFFFFu; }},
        {"obstacle slots past 2^31", [](NavData& d) { d.settings.maxObstacles = INT_MAX; }},
        {"NaN tile bound", tileBound(0, kNaN)},
        {"tile bound off its grid cell", tileBound(3, 1e6f)},
        {"absurd obstacle extents",
         [](NavData& d) { d.obstacles[0].halfExtents[0] = d.obstacles[0].halfExtents[2] = 1e7f; }},
        {"obstacle far off the grid", [](NavData& d) { d.obstacles[0].center[0] = 1e9f; }},
        {"negative obstacle extent", [](NavData& d) { d.obstacles[0].halfExtents[1] = -1; }},
        {"NaN origin", [](NavData& d) { d.settings.origin[2] = kNaN; }},
        {"vanishing cells", [](NavData& d) { d.settings.cellSize = 1e-30f; }},
        {"tile grid of a million",
         [](NavData& d) { d.settings.tilesX = d.settings.tilesZ = 1000; }},
        {"NaN agent height", [](NavData& d) { d.settings.agentHeight = kNaN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavData data = *base;
        c.edit(data);
        std::string error;
        std::unique_ptr<NavMesh> loaded = NavMesh::FromBytes(WriteNavData(data), &error);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(error.empty());
        if (!loaded) continue;
        std::vector<Vec3> corners;
        loaded->CalculatePath(spawn(0), spawn(1), corners);
    }

    // Counts larger than the bytes that follow them, written straight into the header.
    auto withU32 = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    for (const auto& bytes : {withU32(68, 0x7FFFFFFFu), withU32(72, 60000u), withU32(68, 0u)}) {
        std::string error;
        EXPECT_FALSE(NavMesh::FromBytes(bytes, &error));
        EXPECT_NE(error.find("counts"), std::string::npos) << error;
    }
}

TEST_F(NavFileTest, MissingFileLogsWhatToDo) {
    LogCapture log;
    std::string error;
    EXPECT_FALSE(NavMesh::Load("/nonexistent/arena.nav", &error));
    EXPECT_NE(error.find("navbake"), std::string::npos) << error;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
}

}  // namespace
}  // namespace vorx::navtest
