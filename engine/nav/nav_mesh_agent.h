#pragma once
// An object that finds its way over the nav mesh: path planning, steering around other agents
// and moving its object (see nav_system.h for the step and how a Rigidbody is moved).
//
// While enabled (and its object active) the agent is in the running NavSystem's crowd and drives
// its object; disabled, it lets go and physics alone moves the object. Enabling it again puts it
// back on the mesh where its object stands now, with no destination.
//
// Destinations are snapped to the mesh. A point inside a building's footprint becomes the nearest
// point of the mesh, at the building's edge (the mesh keeps the baked agent radius away from
// walls); from there, once the edge point is in sight and close, the agent drives the last
// stretch straight at the point it was given, off the mesh, so its object really touches the
// building: the building's collider stops it, and a game that rams sees the contact. When the
// destination is cut off, the agent goes as near as the mesh allows and then drives straight on
// in the same way.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

class NavSystem;
namespace nav_internal {
class CrowdState;
}

/// How carefully an agent steers around other agents (costlier the higher).
enum class ObstacleAvoidanceType : uint8_t { None, Low, Medium, Good, High };

class NavMeshAgent final : public Component {
public:
    NavMeshAgent() = default;
    ~NavMeshAgent() override;

    // --- Movement settings: kept while disabled, in effect from the next fixed step -----------
    /// Top speed in world units per second; 0 stops the agent.
    float speed() const { return m_speed; }
    /// Sets the top speed; negative or non-finite values act as 0.
    void SetSpeed(float unitsPerSecond);
    /// How fast the velocity may change, in world units per second squared.
    float acceleration() const { return m_acceleration; }
    /// Sets the acceleration; negative or non-finite values act as 0.
    void SetAcceleration(float unitsPerSecondSquared);
    /// How fast the object turns to face its velocity, in degrees per second.
    float angularSpeed() const { return m_angularSpeed; }
    /// Sets the turning speed; 0 leaves the object's heading alone.
    void SetAngularSpeed(float degreesPerSecond);
    /// The agent stops this far (world units) from its destination.
    float stoppingDistance() const { return m_stoppingDistance; }
    /// Sets the stopping distance; negative or non-finite values act as 0.
    void SetStoppingDistance(float distance);
    /// Radius other agents keep clear of, in world units. The clearance from walls and
    /// buildings is the radius the mesh was baked with (NavMesh::settings().agentRadius).
    float radius() const { return m_radius; }
    /// Sets the radius; values that are not positive are ignored.
    void SetRadius(float radius);
    /// How carefully the agent steers around other agents.
    ObstacleAvoidanceType obstacleAvoidanceType() const { return m_avoidance; }
    /// Sets the avoidance quality (Low by default: cheap, and tanks meet physically anyway).
    void SetObstacleAvoidanceType(ObstacleAvoidanceType type);

    // --- Path ---------------------------------------------------------------------------------
    /// Heads for `target` (snapped to the mesh; see the top of this file). False, and nothing
    /// changes, when the agent is not active and enabled on a mesh or no mesh is near the point.
    bool SetDestination(Vec3 target);
    /// The point the agent heads for on the mesh (its destination snapped); its position when it
    /// has none.
    Vec3 destination() const;
    /// Drops the destination; the agent slows to a stop.
    void ResetPath();
    /// Moves the agent and its object to the mesh point nearest `position` at once, dropping the
    /// destination. False when the agent is not in a crowd or no mesh is near.
    bool Warp(Vec3 position);

    /// True while the agent has a destination it found a path to (also once arrived).
    bool hasPath() const;
    /// True while the path to a new destination is still being searched.
    bool pathPending() const;
    /// Distance along the path to the snapped destination, in world units; 0 without a path and
    /// during the straight last stretch.
    float remainingDistance() const;
    /// Current velocity in world units per second (y = 0); zero while not driving.
    Vec3 velocity() const { return m_velocity; }
    /// True while the agent is in a crowd and stands on the mesh.
    bool isOnNavMesh() const;

private:
    friend class NavSystem;
    friend class nav_internal::CrowdState;

    enum class Mode : uint8_t {
        Idle,      // no destination
        Moving,    // following the path
        Arrived,   // within the stopping distance of the end of the path
        Straight,  // the last stretch, off the mesh, towards the point asked for
    };

    void OnEnable() override;
    void OnDisable() override;

    // Settings.
    float m_speed = 3.5f;
    float m_acceleration = 8.0f;
    float m_angularSpeed = 120.0f;
    float m_stoppingDistance = 0.0f;
    float m_radius = 0.5f;
    ObstacleAvoidanceType m_avoidance = ObstacleAvoidanceType::Low;

    // State kept by the NavSystem; reset whenever the agent leaves the crowd.
    NavSystem* m_system = nullptr;
    int m_crowdIndex = -1;
    Mode m_mode = Mode::Idle;
    Vec3 m_requested;            // the destination as given
    Vec3 m_target;               // the destination snapped to the mesh
    int64_t m_snappedAt = -1;    // the mesh's tile build count when m_target was snapped
    unsigned int m_snapRef = 0;  // a flat polygon under the last destination, taken...
    int64_t m_snapTaken = 0;     // ...when the mesh's tile change count was this
    bool m_offMesh = false;
    Vec3 m_velocity;
    Vec3 m_expected;           // where the last step left the object (or sent its body)
    Vec3 m_stepMove;           // one step's share of the move the crowd last planned
    float m_straightFrom = 0;  // distance to m_requested when the last stretch began
};

}  // namespace vorx
