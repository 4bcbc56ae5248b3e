/*
 * Queues the removal of one building's obstacle from the running nav mesh.
 */
#include "engine/nav/nav_mesh_obstacle.h"

#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_system.h"

namespace vorx {

void NavMeshObstacle::Carve() {
    if (m_carved || buildingIndex < 0) return;
    // Set even when no NavSystem is running, so a later call does not retry.
    m_carved = true;
    if (NavSystem* nav = NavSystem::Current()) nav->mesh().RemoveObstacle(buildingIndex);
}

}  // namespace vorx
