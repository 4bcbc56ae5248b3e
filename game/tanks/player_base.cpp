#include "game/tanks/player_base.h"

#include "game/match/global.h"

namespace vorx {

void PlayerBase::SetRespawnTimeToDefault() { respawnTime = static_cast<float>(Global::respawnDuration); }

}  // namespace vorx
