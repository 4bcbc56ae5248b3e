#pragma once
// PlayerNPC: a bot tank. For now it carries what the tank core needs to tell a bot apart and to
// act on it (its attack radius, the speed-trail switch, and the agent pause of a knock-back);
// choosing goals, driving, death and respawn belong to the bot behaviour and are still empty.

#include "engine/core/object.h"
#include "game/tanks/player_base.h"

namespace vorx {

class GameObject;

class PlayerNPC : public PlayerBase {
public:
    PlayerNPC();

    /// Speed-trail effect, shown while a speed power-up runs (scene value).
    Ref<GameObject> speedParticules;
    /// Distance within which the nearest weaker tank is hunted at once; grows with each
    /// level-up of the local tank and returns to the mode's default at its death.
    float botAttackRadius = 0;

    /// Shows or hides the speed trail.
    void ChangeSpeedParticulesActiveness(bool isActive) override;

    // The path-following agent as the tank core sees it: its speed (speed pickups add to it
    // and take it off again) and its enabled flag (a knock-back pauses it until "OpenAgent").
    /// Agent speed in world units per second.
    float agentSpeed() const { return m_agentSpeed; }
    /// Sets the agent's speed.
    void SetAgentSpeed(float speed) { m_agentSpeed = speed; }
    /// True while the agent drives the bot.
    bool agentEnabled() const { return m_agentEnabled; }
    /// Switches the agent on or off.
    void SetAgentEnabled(bool enabled) { m_agentEnabled = enabled; }
    /// The end of a knock-back pause ("OpenAgent"): the agent drives again.
    void OpenAgent();

private:
    float m_agentSpeed = 0;
    bool m_agentEnabled = true;
};

}  // namespace vorx
