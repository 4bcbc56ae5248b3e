#include "engine/nav/nav_mesh_agent.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/nav/crowd_state.h"
#include "engine/nav/mesh_state.h"
#include "engine/nav/nav_system.h"
#include "engine/physics/rigidbody.h"

namespace vorx {

using nav_internal::CrowdState;

namespace {

float Distance2D(Vec3 a, Vec3 b) {
    return Vec2::Distance({a.x, a.z}, {b.x, b.z});
}
float Distance2D(const float* a, const float* b) {
    return Vec2::Distance({a[0], a[2]}, {b[0], b[2]});
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Pending(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

NavMeshAgent::~NavMeshAgent() {
    if (m_system) m_system->m_state->Leave(*this);
}

void NavMeshAgent::OnEnable() {
    if (NavSystem* system = NavSystem::Current()) system->m_state->Join(*this);
}

void NavMeshAgent::OnDisable() {
    if (m_system) m_system->m_state->Leave(*this);
}

void NavMeshAgent::SetSpeed(float v) {
    m_speed = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
    if (m_system) m_system->m_state->ApplyParams(*this);
}

void NavMeshAgent::SetAcceleration(float v) {
    m_acceleration = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
    if (m_system) m_system->m_state->ApplyParams(*this);
}

void NavMeshAgent::SetAngularSpeed(float v) {
    m_angularSpeed = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

void NavMeshAgent::SetStoppingDistance(float v) {
    m_stoppingDistance = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

void NavMeshAgent::SetRadius(float v) {
    if (!(v > 0) || !std::isfinite(v)) return;
    m_radius = v;
    if (m_system) m_system->m_state->ApplyParams(*this);
}

void NavMeshAgent::SetObstacleAvoidanceType(ObstacleAvoidanceType type) {
    m_avoidance = type;
    if (m_system) m_system->m_state->ApplyParams(*this);
}

bool NavMeshAgent::SetDestination(Vec3 target) {
    if (!m_system || m_crowdIndex < 0 || !isActiveAndEnabled() || !Finite(target)) return false;
    CrowdState& cs = *m_system->m_state;
    nav_internal::MeshState& mesh = cs.meshState;
    // The same point again on an unchanged mesh (a bot keeps sending its goal): nothing would
    // change but the cost of snapping it.
    if (target == m_requested && m_snappedAt == mesh.builds) {
        const dtCrowdAgent* ag = cs.AgentOf(*this);
        if (m_mode == Mode::Straight && m_offMesh) return true;
        if (m_mode == Mode::Moving &&
            (ag->targetState == DT_CROWDAGENT_TARGET_VALID || Pending(*ag)))
            return true;
    }
    // A moving target (a hunted tank) mostly stays over the polygon it was last found on, or
    // moves onto a neighbour: then it snaps to itself, and the search for its polygon waits
    // until a new path needs it.
    float nearest[3];
    unsigned int ref = 0;
    const unsigned int under =
        m_snapRef && mesh.RefStillSure(m_snapTaken) ? mesh.FlatPolyUnder(m_snapRef, target) : 0;
    const bool underPoint = under != 0;
    if (underPoint) {
        m_snapRef = under;  // a neighbour found through current links is current too
        nearest[0] = target.x;
        nearest[1] = 0.0f;  // not used until the full search below
        nearest[2] = target.z;
    } else {
        ref = mesh.NearestPoly(target, nav_internal::kDestinationSearchNear, nearest);
        if (!ref) ref = mesh.NearestPoly(target, nav_internal::kDestinationSearchFar, nearest);
        if (!ref) return false;
        m_snapRef = mesh.FlatGround(ref) ? ref : 0;
        m_snapTaken = mesh.tileChanges;
    }

    const Vec3 snapped{nearest[0], 0.0f, nearest[2]};
    const Vec3 previousRequest = m_requested;
    const Mode previous = m_mode;
    m_requested = target;
    m_target = snapped;
    m_snappedAt = mesh.builds;
    m_offMesh = Distance2D(target, snapped) > nav_internal::kOnMeshTolerance;
    // Driving the last stretch at (nearly) the same point: carry on.
    if (previous == Mode::Straight && m_offMesh && Distance2D(previousRequest, target) < 0.5f)
        return true;
    m_mode = Mode::Moving;

    // A small move of the destination (a hunted tank moves a little every step) keeps the
    // path or the search under way; the fixed step slides the end of the path after it.
    const dtCrowdAgent* ag = cs.AgentOf(*this);
    if (previous == Mode::Moving &&
        (ag->targetState == DT_CROWDAGENT_TARGET_VALID || Pending(*ag)) &&
        Distance2D(ag->targetPos, nearest) < nav_internal::kRetargetSlide)
        return true;
    if (underPoint) {
        ref = mesh.NearestPoly(target, nav_internal::kDestinationSearchNear, nearest);
        VORX_ASSERT(ref && nearest[0] == target.x && nearest[2] == target.z &&
                    "a point over a polygon snaps to itself");
        if (!ref) return false;
    }
    return cs.crowd->requestMoveTarget(m_crowdIndex, ref, nearest);
}

Vec3 NavMeshAgent::destination() const {
    return m_mode == Mode::Idle ? transform()->position() : m_target;
}

void NavMeshAgent::ResetPath() {
    if (!m_system || m_crowdIndex < 0) return;
    m_mode = Mode::Idle;
    m_offMesh = false;
    m_system->m_state->crowd->resetMoveTarget(m_crowdIndex);
}

bool NavMeshAgent::Warp(Vec3 position) {
    if (!m_system || m_crowdIndex < 0 || !Finite(position)) return false;
    CrowdState& cs = *m_system->m_state;
    m_mode = Mode::Idle;
    m_offMesh = false;
    if (!cs.Replace(*this, position)) return false;
    const dtCrowdAgent* ag = cs.AgentOf(*this);
    Transform* t = transform();
    t->SetPosition({ag->npos[0], t->position().y, ag->npos[2]});  // teleports a body too
    m_expected = t->position();
    m_velocity = Vec3::zero();
    if (auto* body = gameObject()->GetComponent<Rigidbody>(); body && !body->isKinematic())
        body->SetVelocity({});
    return true;
}

bool NavMeshAgent::hasPath() const {
    if (!m_system || m_crowdIndex < 0 || m_mode == Mode::Idle) return false;
    const dtCrowdAgent* ag = m_system->m_state->AgentOf(*this);
    return ag->targetState != DT_CROWDAGENT_TARGET_FAILED &&
           ag->targetState != DT_CROWDAGENT_TARGET_NONE;
}

bool NavMeshAgent::pathPending() const {
    if (!m_system || m_crowdIndex < 0 || m_mode != Mode::Moving) return false;
    return Pending(*m_system->m_state->AgentOf(*this));
}

float NavMeshAgent::remainingDistance() const {
    if (!m_system || m_crowdIndex < 0) return 0;
    const dtCrowdAgent* ag = m_system->m_state->AgentOf(*this);
    const float here[3] = {ag->npos[0], 0, ag->npos[2]};
    const float target[3] = {m_target.x, 0, m_target.z};
    switch (m_mode) {
        case Mode::Idle:
        case Mode::Straight:
            return 0;
        case Mode::Arrived:
            return Distance2D(here, target);
        case Mode::Moving:
            break;
    }
    if (Pending(*ag) || ag->targetState != DT_CROWDAGENT_TARGET_VALID)
        return Distance2D(here, target);
    // Along the corners the crowd keeps; past the last one known, in a straight line.
    float d = 0;
    const float* prev = here;
    for (int i = 0; i < ag->ncorners; ++i) {
        d += Distance2D(prev, &ag->cornerVerts[i * 3]);
        prev = &ag->cornerVerts[i * 3];
    }
    if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END))
        d += Distance2D(prev, ag->corridor.getTarget());
    return d;
}

bool NavMeshAgent::isOnNavMesh() const {
    if (!m_system || m_crowdIndex < 0) return false;
    return m_system->m_state->AgentOf(*this)->state == DT_CROWDAGENT_STATE_WALKING;
}

}  // namespace vorx
