#pragma once
// PowerUp: a pickup in the arena.

#include "engine/core/component.h"

namespace vorx {

class PowerUp : public Component {
public:
    PowerUp();
    /// Shows the pickup again (reached through the delayed call "RestorePowerUp").
    void RestorePowerUp();
};

}  // namespace vorx
