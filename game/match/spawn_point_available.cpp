/*
 * Keeps a spawn point's occupancy flag current from trigger events and works out a level,
 * origin-facing heading for a given position.
 */
#include "game/match/spawn_point_available.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

namespace vorx {

void SpawnPointAvailable::OnTriggerStay(Collider& other) {
    if (other.gameObject()->CompareTag("Player")) isAvailable = false;
}

void SpawnPointAvailable::OnTriggerExit(Collider& other) {
    if (other.gameObject()->CompareTag("Player")) isAvailable = true;
}

Quat SpawnPointAvailable::FacingIntoArena(Vec3 position) {
    // Height is dropped so the tank doesn't pitch: (30, 5, 40) gives (-30, 0, -40), normalized to
    // (-0.6, 0, -0.8).
    const Vec3 inward{-position.x, 0, -position.z};
    // Within 0.001 units of the vertical axis through the origin there is no usable direction to
    // normalize.
    if (inward.sqrMagnitude() < 1e-6f) return Quat::identity();
    return Quat::LookRotation(inward.normalized());
}

}  // namespace vorx
