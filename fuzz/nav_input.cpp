/*
 * Feeds the bytes to the nav-mesh loader and, when a mesh comes back, runs one round of queries
 * three times: as loaded, after obstacle removals and after their restore. Query results are
 * discarded; the one explicit check is that a refusal gives a reason.
 */
#include <climits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_mesh.h"
#include "fuzz/fuzz_inputs.h"

namespace vorx::fuzz {

void NavInput(const uint8_t* data, size_t size) {
    std::string error;
    std::unique_ptr<NavMesh> mesh =
        NavMesh::FromBytes(std::span<const uint8_t>(data, size), &error);
    if (!mesh) {
        if (error.empty()) __builtin_trap();
        return;
    }
    // Queries across the tile grid: corners, centre and points beyond it.
    const NavBakeSettings& s = mesh->settings();
    const float w = s.tileSize() * static_cast<float>(s.tilesX);
    const float d = s.tileSize() * static_cast<float>(s.tilesZ);
    const Vec3 o{s.origin[0], 0, s.origin[2]};
    const Vec3 points[] = {o + Vec3{w * 0.1f, 0, d * 0.1f}, o + Vec3{w * 0.9f, 0, d * 0.9f},
                           o + Vec3{w * 0.5f, 0, d * 0.5f}, o + Vec3{w * 0.9f, 0, d * 0.1f},
                           o + Vec3{-w, 0, 2 * d}};
    std::vector<Vec3> corners;
    auto query = [&] {
        for (const Vec3& a : points) {
            (void)mesh->SamplePosition(a, 2.0f, nullptr);
            // Pairs include a point with itself, so 5 points make 25 paths a round, with start
            // equal to goal among them.
            for (const Vec3& b : points)
                (void)mesh->CalculatePath(a, b, corners);
        }
    };
    query();
    // Buildings fall: their tiles are rebuilt from the layers in the file.
    for (int i = 0; i < mesh->buildingCount() && i < 64; i += 2)
        mesh->RemoveObstacle(i);
    // By now at most 32 obstacles, the even indices below 64, were removed, which bounds the work
    // per input.
    mesh->Flush();
    query();
    mesh->RestoreObstacles();
    query();
}

}  // namespace vorx::fuzz
