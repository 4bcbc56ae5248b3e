#pragma once
// Ties a scene object to its obstacle in the baked nav mesh (one per building). When the
// building falls, Carve() takes the obstacle out so paths open through its lot; a scene reload
// puts every obstacle back (NavSystem).

#include "engine/core/component.h"

namespace vorx {

class NavMeshObstacle final : public Component {
public:
    /// The obstacle's id in the baked mesh: the building's index in the arena file.
    int buildingIndex = -1;

    /// Takes the obstacle out of the running mesh (once; later calls do nothing).
    void Carve();
    /// True once Carve() has run.
    bool carved() const { return m_carved; }

private:
    bool m_carved = false;
};

}  // namespace vorx
