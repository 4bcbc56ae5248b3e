#pragma once
// PlayerUser: the local player's tank.

#include "game/tanks/player_base.h"

namespace vorx {

class PlayerUser : public PlayerBase {
public:
    void Awake() override;
};

}  // namespace vorx
