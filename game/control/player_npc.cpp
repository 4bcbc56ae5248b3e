#include "game/control/player_npc.h"

#include "engine/core/game_object.h"

namespace vorx {

PlayerNPC::PlayerNPC() {
    RegisterInvoke<&PlayerNPC::OpenAgent>("OpenAgent");
}

void PlayerNPC::ChangeSpeedParticulesActiveness(bool isActive) {
    if (speedParticules) speedParticules->SetActive(isActive);
}

void PlayerNPC::OpenAgent() {
    if (gameObject()->activeInHierarchy()) SetAgentEnabled(true);
}

}  // namespace vorx
