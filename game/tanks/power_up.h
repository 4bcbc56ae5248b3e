#pragma once
// PowerUp: a pickup standing at a fixed place in the arena. It offers one kind at a time (area
// missiles, speed, or a level); a tank that drives into it gets the effect, and the pickup
// hides. A timed kind comes back, as a new random kind, the moment its effect ends; the level
// kind is permanent and the pickup comes back 5 to 9 s later.
//
// Children 0, 1 and 2 are the visuals of AoE, Speed and Level; exactly the current kind's is
// shown while the pickup is available, none while it is taken. Effects are not tied to the
// taker's life: a timed effect ends on schedule and its end applies to the tank as it is then.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/tanks/power_up_types.h"

namespace vorx {

class Collider;
class PlayerBase;

class PowerUp : public Component {
public:
    using PowerUpType = vorx::PowerUpType;
    using DurationType = vorx::DurationType;

    PowerUp();

    /// Timed or Infinite; set by RestorePowerUp (scene value before the first restore).
    DurationType durationType = DurationType::Timed;
    /// The kind offered; set by RestorePowerUp (scene value before the first restore).
    PowerUpType powerUpType = PowerUpType::AoE;

    /// Takes the pickup's trigger collider.
    void OnEnable() override;
    /// A tank's collision body ("Player") takes the pickup.
    void OnTriggerEnter(Collider& other) override;

    /// Offers `type` and shows the pickup: what "RestorePowerUp" does with its random kind.
    void Offer(PowerUpType type);

    /// Seconds the current kind's effect lasts; -1 for an Infinite kind.
    int effectSeconds() const { return effectDuration; }

private:
    void StartPlayerBenefits();
    void EndPlayerBenefits();
    /// Offers a new random kind and shows the pickup ("RestorePowerUp").
    void RestorePowerUp();
    void ShowOnly(int child);

    /// The tank that took the pickup last.
    Ref<PlayerBase> player;
    Ref<Collider> colliderObj;
    int effectDuration = 0;
};

}  // namespace vorx
