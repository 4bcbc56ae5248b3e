// The baker on small made-up arenas: every building's obstacle blocks its footprint (turned by
// any yaw) and leaves the ground beyond the agent radius drivable; baking is repeatable; a
// building too large for the tile grid is refused.

#include <gtest/gtest.h>

#include "engine/nav/nav_mesh.h"
#include "scene/arena_data.h"
#include "tools/navbake/bake.h"

namespace navbake {
namespace {

using vorx::ArenaData;
using vorx::BuildingDef;

ArenaData OneBuilding(vorx::Vec3 size, float yaw) {
    ArenaData arena;
    arena.bounds = {-30, -30, 30, 30, 4, 2};
    BuildingDef b;
    b.tag = "dest";
    b.size = size;
    b.yaw = yaw;
    arena.buildings.push_back(b);
    BuildingDef prop;  // props stay out of the mesh
    prop.tag = "Destructible";
    prop.position = {10, 0, 10};
    arena.buildings.push_back(prop);
    return arena;
}

TEST(Navbake, ObstaclesBlockTheTurnedFootprintAndNothingElse) {
    for (float yaw : {0.0f, 30.0f, -30.0f, 90.0f, 135.0f, 200.0f, 270.0f}) {
        SCOPED_TRACE(yaw);
        const ArenaData arena = OneBuilding({6, 3, 2}, yaw);
        std::string error;
        const auto data = Bake(arena, {}, &error);
        ASSERT_TRUE(data) << error;
        ASSERT_EQ(data->obstacles.size(), 1u);
        EXPECT_EQ(data->obstacles[0].building, 0);
        auto mesh = vorx::NavMesh::FromBytes(vorx::WriteNavData(*data), &error);
        ASSERT_TRUE(mesh) << error;
        const float r = data->settings.agentRadius;
        int wrong = 0;
        for (float x = -5; x <= 5; x += 0.25f)
            for (float z = -5; z <= 5; z += 0.25f) {
                const bool drivable = mesh->SamplePosition({x, 0, z}, 0.05f, nullptr);
                // Half-unit cells and contours blur the edge: a little inward, up to 0.9 outward.
                if (FootprintContains(arena.buildings[0], x, z, r - 0.3f) && drivable) ++wrong;
                if (!FootprintContains(arena.buildings[0], x, z, r + 0.9f) && !drivable) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Navbake, SameArenaGivesTheSameBytes) {
    const ArenaData arena = OneBuilding({3, 3, 2}, 30);
    const auto a = Bake(arena, {}, nullptr);
    const auto b = Bake(arena, {}, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(vorx::WriteNavData(*a), vorx::WriteNavData(*b));
}

TEST(Navbake, RefusesABuildingSpanningMoreThanEightTiles) {
    std::string error;
    EXPECT_FALSE(Bake(OneBuilding({30, 3, 30}, 0), {}, &error));
    EXPECT_NE(error.find("8 tiles"), std::string::npos) << error;
}

}  // namespace
}  // namespace navbake
