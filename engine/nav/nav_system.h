#pragma once
// Drives the NavMeshAgents of the scene over a NavMesh: one DetourCrowd, stepped in the engine's
// fixed step.
//
// Each fixed step (after FixedUpdate, where game code sets destinations):
//   1. queued obstacle changes rebuild a few tiles (NavMesh::Update);
//   2. every agent is matched to where its object really is: physics may have pushed its body,
//      or game code written its transform (a jump of more than kReplaceDistance re-places it);
//   3. the crowd plans, steers and moves the agents;
//   4. each agent moves its object: a dynamic Rigidbody gets the agent's velocity (physics moves
//      it and resolves its contacts in this same step when the system is added before the
//      PhysicsWorld), a kinematic one is moved with MovePosition, an object without one has its
//      transform written. The object turns towards its velocity at the agent's angular speed.
// So agents move in the fixed step and bodies follow; register the system before the physics
// world so they follow in the same step:
//   NavSystem nav(*mesh); engine.AddSystem(&nav); engine.AddSystem(&physics);
//
// One system at a time, reachable as NavSystem::Current(). Whoever builds the engine owns it and
// the NavMesh (which must outlive it). It lives across scene reloads: unloading drops every agent
// and puts the city's obstacles back; the next scene's agents join as they are enabled.
//
// Crowd settings are chosen for the fixed-step budget: corridors string-pulled each update
// without the visibility and topology passes, avoidance per agent (see
// NavMeshAgent::SetObstacleAvoidanceType), no separation force (tanks meet physically). The
// crowd may also plan every few steps only (SetCrowdInterval): in between, agents keep the
// velocity and the share of the mesh-constrained move it planned, objects still turn every step,
// and arrivals and pushes are still noticed every step.

#include <memory>

#include "engine/core/engine.h"

namespace vorx {

class NavMesh;
class NavMeshAgent;
namespace nav_internal {
class CrowdState;
}

class NavSystem final : public EngineSystem {
public:
    /// Agents the crowd holds at once (a match has at most 12 tanks).
    static constexpr int kDefaultMaxAgents = 32;
    /// A move of an agent's object by more than this (world units) in one step re-places the
    /// agent instead of sliding it along the mesh.
    static constexpr float kReplaceDistance = 2.0f;

    /// Drives agents over `mesh` (not owned; it must outlive the system) and becomes Current();
    /// takes in the active agents of the current scene, if an engine runs.
    explicit NavSystem(NavMesh& mesh, int maxAgents = kDefaultMaxAgents);
    /// Removes itself from the running engine and lets go of every agent.
    ~NavSystem() override;
    NavSystem(const NavSystem&) = delete;
    NavSystem& operator=(const NavSystem&) = delete;

    /// The system that is running; nullptr when none.
    static NavSystem* Current();

    /// The mesh the agents drive over.
    NavMesh& mesh() { return *m_mesh; }
    /// Agents in the crowd.
    int agentCount() const;
    /// Tile rebuilds each fixed step may spend on obstacle changes (default 4, about 0.2 ms).
    void SetTileBuildsPerStep(int count);
    /// Fixed steps per crowd update (default 1: every step). With 2 the crowd plans for two
    /// steps at a time, which halves its cost; steering then reacts up to a step later.
    void SetCrowdInterval(int steps);

    /// Applies obstacle changes, updates the crowd by `dt` seconds and moves the agents' objects.
    void FixedStep(float dt) override;
    /// Drops every agent and puts back every obstacle removed during the scene.
    void SceneUnloading() override;
    /// Takes in active agents that are not in the crowd yet.
    void SceneLoaded(Scene& scene) override;

private:
    friend class NavMeshAgent;
    NavMesh* m_mesh;
    std::unique_ptr<nav_internal::CrowdState> m_state;
};

}  // namespace vorx
