#pragma once
// The nav mesh baker: turns the arena into tile cache layers of its drivable ground and one box
// obstacle per "dest" building, in the form NavMesh::Load reads (engine/nav/nav_data.h).
//
// The ground is the bounds rectangle, eroded by the agent radius at its edge (the outer walls
// stand just outside it). Buildings are not geometry: each "dest" building is an obstacle of the
// tile cache, grown by the agent radius because the tile cache does not erode obstacles, so the
// runtime can remove it when the building falls. Street props ("Destructible") are left out:
// tanks crush them. The same arena and options always give the same bytes.

#include <optional>
#include <string>

#include "engine/nav/nav_data.h"
#include "scene/arena_data.h"

namespace navbake {

struct BakeOptions {
    float cellSize = 0.5f;     // voxel edge on the ground, world units
    float cellHeight = 0.2f;   // voxel height
    int tileCells = 24;        // tile edge in cells (12 world units)
    float agentRadius = 0.5f;  // clearance from walls and buildings
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float maxSimplificationError = 0.9f;  // contour tolerance, in cells
};

/// Bakes `arena`. On failure returns nullopt and one line in `error`.
std::optional<vorx::NavData> Bake(const vorx::ArenaData& arena, const BakeOptions& options,
                                  std::string* error);

}  // namespace navbake
