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

}  // namespace vorx
