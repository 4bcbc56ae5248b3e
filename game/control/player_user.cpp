#include "game/control/player_user.h"

#include "game/match/global.h"

namespace vorx {

void PlayerUser::Awake() { username = Global::username(); }

}  // namespace vorx
