#pragma once
// PlayerNPC: a bot tank. It drives itself with a nav-mesh agent and always has one goal: a
// building to ram (its usual goal) or a weaker tank to hunt. It chooses when it is created, when
// play starts, when it respawns and when its goal stops making sense (the hunted tank died,
// caught up in level or was reached; the building it chose fell), and it fires on its own
// random timer. Goals never change on a timer.
//
// Choosing: the nearest weaker tank inside botAttackRadius is hunted at once; otherwise four
// draws in five head for the strongest building within the level limit in a search circle that
// grows step by step (the last step drops the limit), and one in five hunts the nearest weaker
// tank wherever it is. A search that finds no building at all, even without the limit at the
// largest radius, ends there: the bot keeps its current goal and chooses again at its next event.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/tanks/player_base.h"

namespace vorx {

class Destructible;
class GameObject;
class NavMeshAgent;

class PlayerNPC : public PlayerBase {
public:
    PlayerNPC();

    // --- Fields ---------------------------------------------------------------------------
    /// Speed-trail effect, shown while a speed power-up runs (scene value).
    Ref<GameObject> speedParticules;
    /// The path-following agent on the bot (scene value).
    Ref<NavMeshAgent> agent;
    /// Current radius of the building search (world units); its scene value is the start
    /// radius. Grows during a search, back to the start radius when a search ends and at death.
    float overlapRadius = 10;
    /// Distance within which the nearest weaker tank is hunted at once; set to the mode's
    /// default at start, grows with each level-up of the local tank, back at its death.
    float botAttackRadius = 0;
    /// Position of the building chosen last: the agent's destination whenever not hunting.
    Vec3 targetBuilding;

    // --- Choosing a goal ----------------------------------------------------------------------
    /// Chooses a new goal, never the building whose instance id is `exludedObjectID` in the
    /// first search circle (0 excludes nothing). Nothing happens while the bot is inactive.
    void SetRandomTarget(int exludedObjectID) override;
    /// Hunts `_target`, or the nearest weaker tank when null (falling back to a building).
    void SetTargetPlayer(PlayerBase* _target);
    /// Heads for the strongest building in the search circle within the level limit
    /// (`overrideThreshold` lifts the limit), skipping `exludedObjectID`; grows the circle when
    /// none qualifies.
    void SetTargetBuilding(int exludedObjectID, bool overrideThreshold);
    /// One growth step of the building search.
    void EnlargeRadius();

    // --- Timers and the knock-back pause -------------------------------------------------------
    /// The bot's firing timer ("FireTrigger"): fires, then schedules itself 15 to 49 s later.
    void FireTrigger();
    /// The end of a knock-back pause ("OpenAgent"): the agent drives again, to targetBuilding.
    void OpenAgent();

    // --- Death and respawn ---------------------------------------------------------------------
    /// Comes back at a randomly drawn spawn point (occupied or not).
    void Respawn() override;
    /// The reset at respawn: at `_spawnPos`, level 1, shown, a new goal, a new fire timer.
    void setRespawnPosition(Vec3 _spawnPos);
    /// Shows or hides the speed trail.
    void ChangeSpeedParticulesActiveness(bool isActive) override;

    // --- The agent as the tank core, pickups and the match see it --------------------------
    // A bot built without an agent (a test tank) keeps both values itself.
    /// Agent speed in world units per second.
    float agentSpeed() const;
    /// Sets the agent's speed (pickups add to it and take it off again).
    void SetAgentSpeed(float speed);
    /// True while the agent is switched on.
    bool agentEnabled() const;
    /// Switches the agent on or off (a knock-back pauses it until "OpenAgent").
    void SetAgentEnabled(bool enabled);

    // --- Read-only views of the private state (tests, diagnostics) ----------------------------
    /// True while the bot hunts targetPlayer; false while it heads for targetBuilding.
    bool isHunting() const { return isUsingTargetPlayer; }
    /// Growth steps of the building search under way.
    int searchGrowthSteps() const { return radiusEnlargeCount; }
    /// Start radius of the building search.
    float searchRadiusDefault() const { return overlapRadiusDefault; }

protected:
    /// The start hook: attack radius, label, agent speed, first fire timer, first goal.
    void Start() override;
    /// Grows by Maintainer.scaleUpAmount over 0.3 s and replays the level-up effect.
    void ScaleUp() override;
    /// The bot's part of death: hidden, level 1, fire timer off; gone for good in Survival.
    void OnDeath() override;
    /// While hunting: re-aims the agent at the prey, or chooses again once within 1 unit.
    void Move() override;

private:
    // The search proper. True when a building was chosen; false when the search ended without
    // one (the goal is then left as it was).
    bool SearchBuilding(int exludedObjectID, bool overrideThreshold);
    bool GrowSearch();
    // One circle of the growing search: its radius, the building it skips (instance id; 0
    // skips none) and whether buildings above the level limit count.
    struct SearchCircle {
        float radius = 0;
        int excluded = 0;
        bool anyLevel = false;
    };
    // One growth step: the next circle, or false (and the search reset) when none is left.
    bool NextCircle(SearchCircle& next);
    // Searches `first` (when `withFirst`), then the circles that growth steps give.
    bool RunSearch(SearchCircle first, bool withFirst);
    // Stops the search and sends the agent to targetBuilding.
    void FinishBuildingSearch();
    // The nearest tank of otherPlayers weaker than this bot, alive and active (the first of
    // otherPlayers among equal distances); null when there is none.
    struct Prey {
        PlayerBase* tank = nullptr;
        float distance = 0;
    };
    Prey NearestPrey() const;
    // SetTargetPlayer's work; `known` is NearestPrey() when the caller has just taken it (null:
    // it is taken here when needed).
    void HuntOrBuilding(PlayerBase* _target, const Prey* known);
    // Sends the agent to `point`; a destination the agent could not take yet (it is rejoining
    // the mesh) is retried by the next physics steps.
    void DriveTo(Vec3 point);
    void ScheduleFireTrigger();
    int LevelLimit() const;

    /// Start radius of the building search (taken from overlapRadius by the start hook).
    float overlapRadiusDefault = 10;
    /// True while hunting targetPlayer, false while heading for targetBuilding.
    bool isUsingTargetPlayer = false;
    /// Growth steps of the current building search; also counted up by a failed hunt.
    int radiusEnlargeCount = 0;

    // Stand-ins for a bot without an agent.
    float m_agentSpeed = 0;
    bool m_agentEnabled = true;
    // A destination waiting for the agent to be back on the mesh.
    bool m_destinationPending = false;
};

}  // namespace vorx
