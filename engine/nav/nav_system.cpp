#include "engine/nav/nav_system.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/crowd_state.h"
#include "engine/nav/mesh_state.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace vorx {
namespace nav_internal {
namespace {

NavSystem* g_system = nullptr;

// Largest agent radius the crowd's neighbour grid is sized for.
constexpr float kMaxAgentRadius = 1.0f;
// Below this speed an object keeps its heading.
constexpr float kTurnMinSpeed = 0.05f;

float Distance2D(Vec3 a, Vec3 b) {
    return Vec2::Distance({a.x, a.z}, {b.x, b.z});
}
float Distance2D(const float* a, Vec3 b) {
    return Vec2::Distance({a[0], a[2]}, {b.x, b.z});
}
Vec3 ToVec(const float* p) {
    return {p[0], 0.0f, p[2]};
}

/// Avoidance presets, from cheapest to best: velocity samples of the adaptive search.
void SetAvoidancePresets(dtCrowd& crowd) {
    const unsigned char presets[4][3] = {
        {5, 2, 1},  // Low: divisions, rings, depth
        {5, 2, 2},  // Medium
        {7, 2, 3},  // Good
        {7, 3, 3},  // High
    };
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams p = *crowd.getObstacleAvoidanceParams(0);
        p.velBias = 0.5f;
        p.adaptiveDivs = presets[i][0];
        p.adaptiveRings = presets[i][1];
        p.adaptiveDepth = presets[i][2];
        crowd.setObstacleAvoidanceParams(i, &p);
    }
}

bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

}  // namespace

float TurnAngles::YawOf(Quat q) {
    if (!yawKnown || !SameBits(q.x, rotation.x) || !SameBits(q.y, rotation.y) ||
        !SameBits(q.z, rotation.z) || !SameBits(q.w, rotation.w)) {
        // Yaw in degrees of the rotation's forward (positive turns +z towards +x).
        const Vec3 f = q * Vec3::forward();
        yaw = std::atan2(f.x, f.z) * kRad2Deg;
        rotation = q;
        yawKnown = true;
    }
    return yaw;
}

float TurnAngles::HeadingOf(Vec3 v) {
    if (!headingKnown || !SameBits(v.x, velocity[0]) || !SameBits(v.z, velocity[1])) {
        heading = std::atan2(v.x, v.z) * kRad2Deg;
        velocity[0] = v.x;
        velocity[1] = v.z;
        headingKnown = true;
    }
    return heading;
}

CrowdState::CrowdState(NavSystem& sys, NavMesh& navMesh, int maxAgents)
    : system(sys),
      mesh(navMesh),
      meshState(navMesh.state()),
      tileBuildsPerStep(NavMesh::kDefaultTileBuildsPerUpdate) {
    crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(maxAgents, kMaxAgentRadius, meshState.navMesh)) {
        Debug::LogError("NavSystem: cannot create the crowd; agents will not move");
        dtFreeCrowd(crowd);
        crowd = nullptr;
        return;
    }
    SetAvoidancePresets(*crowd);
    agents.reserve(static_cast<size_t>(maxAgents));
    slots.resize(static_cast<size_t>(maxAgents));
    turns.resize(static_cast<size_t>(maxAgents));
    for (int i = 0; i < maxAgents; ++i)
        slots[static_cast<size_t>(i)] = crowd->getEditableAgent(i);
}

CrowdState::~CrowdState() {
    while (!agents.empty())
        Leave(*agents.back());
    dtFreeCrowd(crowd);
}

dtCrowdAgent* CrowdState::AgentOf(const NavMeshAgent& agent) const {
    if (!crowd || agent.m_crowdIndex < 0) return nullptr;
    return Slot(agent.m_crowdIndex);
}

namespace {

dtCrowdAgentParams ParamsOf(NavMeshAgent& a, float height) {
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof(p));
    p.radius = a.radius();
    p.height = height;
    p.maxAcceleration = a.acceleration();
    p.maxSpeed = a.speed();
    // Walls and neighbours are gathered for the avoidance; without it only touching agents
    // matter (the crowd keeps them from overlapping).
    const bool avoids = a.obstacleAvoidanceType() != ObstacleAvoidanceType::None;
    p.collisionQueryRange = a.radius() * (avoids ? 12.0f : 4.0f);
    p.pathOptimizationRange = a.radius() * 30.0f;
    p.separationWeight = 0.0f;
    // The corridor is string-pulled again every step anyway; the visibility and topology passes
    // only shorten a path that went stale while its agent was pushed about, which on wide roads
    // is rarely worth their queries.
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
    if (avoids) {
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        p.obstacleAvoidanceType =
            static_cast<unsigned char>(static_cast<int>(a.obstacleAvoidanceType()) - 1);
    }
    p.queryFilterType = 0;
    p.userData = &a;
    return p;
}

}  // namespace

bool CrowdState::Join(NavMeshAgent& a) {
    if (a.m_system != &system) {
        a.m_system = &system;
        agents.push_back(&a);
    }
    if (!crowd || a.m_crowdIndex >= 0) return a.m_crowdIndex >= 0;
    float nearest[3];
    if (!meshState.NearestPoly(a.transform()->position(), kPlacementSearch, nearest)) return false;
    dtCrowdAgentParams p = ParamsOf(a, meshState.data.settings.agentHeight);
    const int index = crowd->addAgent(nearest, &p);
    if (index < 0) {
        if (!reportedFull)
            Debug::LogError("NavSystem: the crowd is full; raise NavSystem's agent count");
        reportedFull = true;
        return false;
    }
    a.m_crowdIndex = index;
    a.m_expected = a.transform()->position();
    a.m_mode = NavMeshAgent::Mode::Idle;
    a.m_velocity = Vec3::zero();
    a.m_stepMove = Vec3::zero();
    return true;
}

void CrowdState::Leave(NavMeshAgent& a) {
    if (a.m_system != &system) return;
    if (crowd && a.m_crowdIndex >= 0) crowd->removeAgent(a.m_crowdIndex);
    a.m_system = nullptr;
    a.m_crowdIndex = -1;
    a.m_mode = NavMeshAgent::Mode::Idle;
    a.m_offMesh = false;
    a.m_velocity = Vec3::zero();
    a.m_snapRef = 0;
    auto it = std::find(agents.begin(), agents.end(), &a);
    if (it != agents.end()) agents.erase(it);
}

void CrowdState::ApplyParams(NavMeshAgent& a) {
    if (!crowd || a.m_crowdIndex < 0) return;
    dtCrowdAgentParams p = ParamsOf(a, meshState.data.settings.agentHeight);
    crowd->updateAgentParameters(a.m_crowdIndex, &p);
}

bool CrowdState::RequestTarget(NavMeshAgent& a) {
    float nearest[3];
    const dtPolyRef ref = meshState.NearestPoly(a.m_target, kDestinationSearchNear, nearest);
    return ref && crowd->requestMoveTarget(a.m_crowdIndex, ref, nearest);
}

bool CrowdState::Replace(NavMeshAgent& a, Vec3 position) {
    float nearest[3];
    if (!meshState.NearestPoly(position, kPlacementSearch, nearest)) return false;
    crowd->removeAgent(a.m_crowdIndex);
    dtCrowdAgentParams p = ParamsOf(a, meshState.data.settings.agentHeight);
    a.m_crowdIndex = crowd->addAgent(nearest, &p);  // the slot just freed
    VORX_ASSERT(a.m_crowdIndex >= 0 && "a freed crowd slot must take the agent back");
    if (a.m_crowdIndex < 0) return false;
    a.m_expected = position;
    a.m_stepMove = Vec3::zero();
    if (a.m_mode != NavMeshAgent::Mode::Idle) {
        a.m_mode = NavMeshAgent::Mode::Moving;
        RequestTarget(a);
    }
    return true;
}

void CrowdState::SlideTarget(NavMeshAgent& a, dtCrowdAgent& ag) {
    const float target[3] = {a.m_target.x, 0.0f, a.m_target.z};
    ag.corridor.moveTargetPosition(target, meshState.query, crowd->getFilter(0));
    if (Distance2D(ag.corridor.getTarget(), a.m_target) <= kOnMeshTolerance) {
        dtVcopy(ag.targetPos, ag.corridor.getTarget());
        ag.targetRef = ag.corridor.getLastPoly();
    } else {
        RequestTarget(a);  // cut off from the old end: search again
    }
}

void SkipUnusedBoundary(dtCrowdAgent& ag, dtNavMeshQuery* query, const dtQueryFilter* filter) {
    // The crowd update gathers the wall segments around every walking agent that has moved a
    // quarter of its query range since the last gathering: up to 16 polygons and their edges.
    // Only obstacle avoidance reads them. For the other agents a gathering of radius 0 (the
    // agent's own polygon, no segments) recentres the boundary at under half the cost, so the
    // crowd finds it current and skips its own.
    if (!ag.active || ag.state != DT_CROWDAGENT_STATE_WALKING ||
        (ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) != 0)
        return;
    const float recentre = ag.params.collisionQueryRange * 0.25f;
    if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) <= recentre * recentre) return;
    ag.boundary.update(ag.corridor.getFirstPoly(), ag.npos, 0.0f, query, filter);
}

void CrowdState::Step(float dt) {
    mesh.Update(tileBuildsPerStep);
    if (!crowd) return;
    using Mode = NavMeshAgent::Mode;
    const float zero[3] = {0, 0, 0};
    // Between crowd updates an agent's crowd position runs ahead of its object (the crowd moved
    // it by the whole planned stretch), so objects are only matched to it on update steps.
    const bool planning = stepsToUpdate == 0;
    stepsToUpdate = planning ? crowdInterval - 1 : stepsToUpdate - 1;

    // Match each agent to its object, then decide how it drives this step.
    for (size_t i = 0; i < agents.size(); ++i) {
        NavMeshAgent& a = *agents[i];
        if (a.m_crowdIndex < 0 && !Join(a)) continue;
        dtCrowdAgent* ag = Slot(a.m_crowdIndex);
        // Game code may have placed the object elsewhere (a respawn): start again from there.
        // Smaller differences are physics at work (contacts, the straight last stretch off the
        // mesh): the agent slides along the mesh after its object.
        const Vec3 pos = a.transform()->position();
        if (Distance2D(a.m_expected, pos) > NavSystem::kReplaceDistance) {
            if (!Replace(a, pos)) continue;
            ag = Slot(a.m_crowdIndex);
        } else if (planning && Distance2D(ag->npos, pos) > 1e-4f &&
                   ag->state == DT_CROWDAGENT_STATE_WALKING) {
            const float p[3] = {pos.x, 0.0f, pos.z};
            ag->corridor.movePosition(p, meshState.query, crowd->getFilter(0));
            dtVcopy(ag->npos, ag->corridor.getPos());
        }
        a.m_expected = pos;

        const float stop = a.m_stoppingDistance;
        switch (a.m_mode) {
            case Mode::Idle:
                break;
            case Mode::Moving: {
                if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) break;
                if (!ag->partial && Distance2D(ag->targetPos, a.m_target) > kOnMeshTolerance)
                    SlideTarget(a, *ag);
                const float toEnd = Distance2D(ag->npos, ToVec(ag->corridor.getTarget()));
                const bool endInSight =
                    ag->ncorners == 1 && (ag->cornerFlags[0] & DT_STRAIGHTPATH_END) != 0;
                const float toGoal = Distance2D(ag->npos, a.m_offMesh ? a.m_requested : a.m_target);
                if (toGoal <= stop || (!a.m_offMesh && toEnd <= std::max(stop, 1e-3f))) {
                    a.m_mode = Mode::Arrived;
                    crowd->requestMoveVelocity(a.m_crowdIndex, zero);
                } else if (a.m_offMesh && endInSight && toEnd <= kStraightRange) {
                    a.m_mode = Mode::Straight;
                    a.m_straightFrom = Distance2D(pos, a.m_requested);
                }
                break;
            }
            case Mode::Arrived:
                if (Distance2D(ag->npos, a.m_offMesh ? a.m_requested : a.m_target) >
                    stop + kArrivedSlack) {
                    a.m_mode = Mode::Moving;
                    RequestTarget(a);
                }
                break;
            case Mode::Straight:
                // Pushed back (by another tank, say): follow the path again.
                if (Distance2D(pos, a.m_requested) > a.m_straightFrom + kStraightLeaveSlack)
                    a.m_mode = Mode::Moving;
                break;
        }
    }

    if (planning) {
        for (const NavMeshAgent* agent : agents) {
            if (agent->m_crowdIndex < 0) continue;
            dtCrowdAgent* ag = Slot(agent->m_crowdIndex);
            SkipUnusedBoundary(*ag, meshState.query, crowd->getFilter(ag->params.queryFilterType));
        }
        crowd->update(dt * static_cast<float>(crowdInterval), nullptr);
        for (NavMeshAgent* agent : agents) {
            if (agent->m_crowdIndex < 0) continue;
            const dtCrowdAgent* ag = Slot(agent->m_crowdIndex);
            const Vec3 from = agent->transform()->position();
            agent->m_stepMove =
                (ToVec(ag->npos) - Vec3{from.x, 0.0f, from.z}) / static_cast<float>(crowdInterval);
        }
    }

    // Move the objects.
    const bool physics = Physics::world() != nullptr;
    for (NavMeshAgent* agent : agents) {
        NavMeshAgent& a = *agent;
        if (a.m_crowdIndex < 0) continue;
        dtCrowdAgent* ag = Slot(a.m_crowdIndex);
        Transform* t = a.transform();
        const Vec3 pos = t->position();
        Vec3 v, next;
        if (a.m_mode == Mode::Straight) {
            // Off the mesh: straight at the point asked for, accelerating as the crowd would.
            Vec3 to = a.m_requested - pos;
            to.y = 0;
            const float dist = to.magnitude();
            const float left = dist - a.m_stoppingDistance;
            Vec3 desired;
            if (left > 1e-3f) {
                // Brakes in time to stop at the stopping distance (in steps of a.dt speed).
                const float half = 0.5f * a.m_acceleration * dt;
                const float brake = std::sqrt(2.0f * a.m_acceleration * left + half * half) - half;
                desired = to * (std::min({a.m_speed, brake, left / dt}) / dist);
            }
            v = Vec3::MoveTowards(a.m_velocity, desired, a.m_acceleration * dt);
            next = pos + v * dt;
            ag->vel[0] = v.x;  // what the other agents avoid
            ag->vel[1] = 0;
            ag->vel[2] = v.z;
        } else {
            v = ToVec(ag->vel);
            next = crowdInterval == 1 ? ToVec(ag->npos) : pos + a.m_stepMove;
        }
        a.m_velocity = v;

        // Looked up every step: a body may be added or removed while the agent drives.
        Rigidbody* body = physics ? a.gameObject()->GetComponent<Rigidbody>() : nullptr;
        if (body && !body->isActiveAndEnabled()) body = nullptr;
        a.m_expected = {next.x, pos.y, next.z};
        if (body && !body->isKinematic())
            // The body's drag slows it within the step: ask for that much more, so that with
            // nothing in the way it ends the step where the agent expects it.
            body->SetVelocity(v * (1.0f + dt * body->drag()));
        else if (body)
            body->MovePosition({next.x, pos.y, next.z});
        else
            t->SetPosition({next.x, pos.y, next.z});

        if (a.m_angularSpeed > 0 && v.magnitude() > kTurnMinSpeed) {
            const Quat rotation = t->rotation();
            TurnAngles& angles = turns[static_cast<size_t>(a.m_crowdIndex)];
            const float yaw = angles.YawOf(rotation);
            const float want = angles.HeadingOf(v);
            const float delta = Mathf::DeltaAngle(yaw, want);
            const float step = std::clamp(delta, -a.m_angularSpeed * dt, a.m_angularSpeed * dt);
            if (step != 0) {
                const Quat turned = Quat::AngleAxis(step, Vec3::up()) * rotation;
                // A kinematic body with frozen rotation ignores MoveRotation; turning its
                // transform turns it whatever its constraints.
                if (body && !body->isKinematic())
                    body->MoveRotation(turned);
                else
                    t->SetRotation(turned);
            }
        }
    }
}

}  // namespace nav_internal

using nav_internal::CrowdState;

NavSystem::NavSystem(NavMesh& mesh, int maxAgents)
    : m_mesh(&mesh), m_state(std::make_unique<CrowdState>(*this, mesh, maxAgents)) {
    VORX_ASSERT(!nav_internal::g_system && "only one NavSystem may exist at a time");
    nav_internal::g_system = this;
    if (Engine::HasCurrent()) SceneLoaded(Engine::Current().scene());
}

NavSystem::~NavSystem() {
    if (Engine::HasCurrent()) Engine::Current().RemoveSystem(this);
    m_state.reset();
    if (nav_internal::g_system == this) nav_internal::g_system = nullptr;
}

NavSystem* NavSystem::Current() {
    return nav_internal::g_system;
}

int NavSystem::agentCount() const {
    int n = 0;
    for (const NavMeshAgent* a : m_state->agents)
        if (a->m_crowdIndex >= 0) ++n;
    return n;
}

void NavSystem::SetTileBuildsPerStep(int count) {
    m_state->tileBuildsPerStep = std::max(count, 1);
}

void NavSystem::SetCrowdInterval(int steps) {
    m_state->crowdInterval = std::max(steps, 1);
    m_state->stepsToUpdate = 0;
}

void NavSystem::FixedStep(float dt) {
    if (!(dt > 0)) return;
    m_state->Step(dt);
}

void NavSystem::SceneUnloading() {
    while (!m_state->agents.empty())
        m_state->Leave(*m_state->agents.back());
    m_mesh->RestoreObstacles();
}

void NavSystem::SceneLoaded(Scene& scene) {
    std::vector<NavMeshAgent*> found;
    scene.FindObjectsOfType(found);
    for (NavMeshAgent* a : found)
        if (a->isActiveAndEnabled() && !a->m_system) m_state->Join(*a);
}

}  // namespace vorx
