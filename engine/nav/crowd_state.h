#pragma once
// Private to engine/nav: the crowd behind NavSystem, shared with nav_mesh_agent.cpp.
// Detour classes are only named here; their headers stay in the .cpp files.

#include <vector>

#include "engine/core/math.h"

class dtCrowd;
struct dtCrowdAgent;
class dtNavMeshQuery;
class dtQueryFilter;

namespace vorx {

class NavMesh;
class NavMeshAgent;
class NavSystem;

namespace nav_internal {

class MeshState;

/// Nearest mesh point searched when an agent is placed or warped, world units.
inline constexpr float kPlacementSearch = 4.0f;
/// Destinations are snapped within this reach first, then within kDestinationSearchFar (a point
/// deep inside a block of buildings may be far from the nearest drivable ground).
inline constexpr float kDestinationSearchNear = 1.0f;
inline constexpr float kDestinationSearchFar = 24.0f;
/// A destination this far (or less) from its snapped point counts as on the mesh.
inline constexpr float kOnMeshTolerance = 0.05f;
/// The straight last stretch starts when the end of the path is in sight and this close.
inline constexpr float kStraightRange = 1.25f;
/// ...and ends if the object is pushed this much farther from the point than where it began.
inline constexpr float kStraightLeaveSlack = 1.5f;
/// An arrived agent pushed this much beyond its stopping distance heads back.
inline constexpr float kArrivedSlack = 0.5f;
/// A new destination this close to the one searched for slides the path's end instead of
/// searching again (a hunted tank moves a little every step).
inline constexpr float kRetargetSlide = 2.0f;

/// Before a crowd update: spares it the wall-boundary search for `agent` when the agent walks
/// without obstacle avoidance, the only reader of that boundary (paths and positions are the
/// same either way). The floor benchmark does the same for its agents.
void SkipUnusedBoundary(dtCrowdAgent& agent, dtNavMeshQuery* query, const dtQueryFilter* filter);

/// The angles an agent turns by, each kept with the exact input it was worked out from (so they
/// hold for any agent): a rotation that did not change since the last step has the same yaw,
/// and between crowd updates the velocity, and so the heading, stays the same.
struct TurnAngles {
    /// Yaw in degrees of the rotation's forward (positive turns +z towards +x).
    float YawOf(Quat rotation);
    /// Heading in degrees of a ground velocity, in the same sense.
    float HeadingOf(Vec3 velocity);

    Quat rotation;
    float velocity[2] = {0, 0};  // x, z
    float yaw = 0;
    float heading = 0;
    bool yawKnown = false;
    bool headingKnown = false;
};

class CrowdState {
public:
    CrowdState(NavSystem& system, NavMesh& mesh, int maxAgents);
    ~CrowdState();
    CrowdState(const CrowdState&) = delete;
    CrowdState& operator=(const CrowdState&) = delete;

    /// Puts `agent` in the crowd at its object's position; false when no mesh is near (it is
    /// tried again every step) or the crowd is full.
    bool Join(NavMeshAgent& agent);
    /// Takes `agent` out of the crowd and clears its runtime state.
    void Leave(NavMeshAgent& agent);
    /// Sends changed settings to the crowd.
    void ApplyParams(NavMeshAgent& agent);
    /// Sends the agent's snapped destination to the crowd as a new path request.
    bool RequestTarget(NavMeshAgent& agent);
    /// Moves the end of the agent's path to its new snapped destination along the mesh, or
    /// searches again when the destination cannot be reached that way.
    void SlideTarget(NavMeshAgent& agent, dtCrowdAgent& crowdAgent);
    /// Removes and re-adds the agent at the mesh point nearest `position`; false when none.
    bool Replace(NavMeshAgent& agent, Vec3 position);
    /// One fixed step of every agent.
    void Step(float dt);

    dtCrowdAgent* AgentOf(const NavMeshAgent& agent) const;
    /// The crowd's agent in slot `index` (>= 0, below the crowd's size).
    dtCrowdAgent* Slot(int index) const { return slots[static_cast<size_t>(index)]; }

    NavSystem& system;
    NavMesh& mesh;
    MeshState& meshState;
    dtCrowd* crowd = nullptr;
    std::vector<NavMeshAgent*> agents;  // enabled agents, in the order they joined
    std::vector<dtCrowdAgent*> slots;   // the crowd's agents by index (they never move)
    std::vector<TurnAngles> turns;      // by crowd index: pure memos, whoever holds the slot
    int tileBuildsPerStep;
    int crowdInterval = 1;  // fixed steps per crowd update
    int stepsToUpdate = 0;  // steps until the next crowd update (0: this one)
    bool reportedFull = false;
};

}  // namespace nav_internal
}  // namespace vorx
