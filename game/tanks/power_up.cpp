#include "game/tanks/power_up.h"

#include "engine/core/game_object.h"

namespace vorx {

PowerUp::PowerUp() { RegisterInvoke<&PowerUp::RestorePowerUp>("RestorePowerUp"); }

void PowerUp::RestorePowerUp() { gameObject()->SetActive(true); }

}  // namespace vorx
