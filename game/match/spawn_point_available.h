#pragma once
// SpawnPointAvailable: marks whether a tank stands on a spawn point. The point carries a trigger
// volume; the local tank's respawn only takes a point whose flag is set.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

class Collider;

class SpawnPointAvailable : public Component {
public:
    /// No tank stands in the point's trigger (scene value at the start).
    bool isAvailable = true;

    /// A tank's collision body ("Player") inside the volume takes the point.
    void OnTriggerStay(Collider& other) override;
    /// A tank's collision body leaving frees it (another one still inside takes it again at
    /// the next physics step).
    void OnTriggerExit(Collider& other) override;

    /// The heading of a tank placed at `position`: toward the middle of the arena, so a tank on
    /// a point by the outer wall starts facing the city rather than the wall.
    static Quat FacingIntoArena(Vec3 position);
};

}  // namespace vorx
