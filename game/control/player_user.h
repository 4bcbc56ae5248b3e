#pragma once
// PlayerUser: the local player's tank.

#include "game/tanks/player_base.h"

namespace vorx {

class PlayerUser : public PlayerBase {
public:
    /// Takes the profile's name into `username` and the name label.
    void SetUsername();
};

}  // namespace vorx
