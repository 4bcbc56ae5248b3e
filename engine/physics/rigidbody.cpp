/*
 * Lets game code read and drive a Box2D body through a component, converting between the 3D world
 * and the ground plane on the way. The current world is looked up afresh in each call, so a
 * component without a world or a body still works: reads fall back to zero or to the transform,
 * and settings wait in the members. Forces and velocities go straight to a dynamic body, while
 * MovePosition and MoveRotation only leave a request in the body's record for the next step.
 * Setters store their value first and then have the world apply it.
 */
#include "engine/physics/rigidbody.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/transform.h"
#include "engine/physics/world_state.h"

namespace vorx {
namespace {

using physics_internal::Current;

// All three components count, so a NaN height rejects the whole call even where y is otherwise
// dropped.
bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The body, if it is in the world and dynamic (the only kind forces and velocities act on).
b2Body* DynamicBody(const Rigidbody& rb) {
    auto* s = Current();
    b2Body* b = s ? s->BodyOf(rb) : nullptr;
    // Null stands for no world, no body or a kinematic body alike; callers just return on it.
    return b && b->GetType() == b2_dynamicBody ? b : nullptr;
}

}  // namespace

void Rigidbody::OnEnable() {
    // With no world yet nothing is lost: a PhysicsWorld built later takes in the active
    // rigidbodies itself.
    if (auto* s = Current()) s->RegisterBody(*this);
}

void Rigidbody::OnDisable() {
    if (auto* s = Current()) s->UnregisterBody(*this);
}

Vec3 Rigidbody::velocity() const {
    auto* s = Current();
    b2Body* b = s ? s->BodyOf(*this) : nullptr;
    if (!b) return {};
    b2Vec2 v = b->GetLinearVelocity();
    return {v.x, 0, v.y};
}

void Rigidbody::SetVelocity(Vec3 v) {
    b2Body* b = DynamicBody(*this);
    if (!b || !Finite(v)) return;
    b->SetLinearVelocity(b2Vec2(v.x, v.z));
    // Setting zero must not wake a sleeping body.
    if (v.x != 0 || v.z != 0) b->SetAwake(true);
}

Vec3 Rigidbody::angularVelocity() const {
    auto* s = Current();
    b2Body* b = s ? s->BodyOf(*this) : nullptr;
    // Box2D turns counter-clockwise for positive values, yaw the other way.
    return b ? Vec3{0, -b->GetAngularVelocity(), 0} : Vec3{};
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    b2Body* b = DynamicBody(*this);
    if (!b || !std::isfinite(w.y)) return;
    b->SetAngularVelocity(-w.y);
    if (w.y != 0) b->SetAwake(true);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    b2Body* b = DynamicBody(*this);
    if (!b || !Finite(force)) return;
    b2Vec2 f(force.x, force.z);
    switch (mode) {
        case ForceMode::Force:
            b->ApplyForceToCenter(f, true);
            break;
        case ForceMode::Acceleration:
            // The solver divides by mass, so multiplying first cancels it: mass 4 and f 3 give
            // force 12, acceleration 3.
            b->ApplyForceToCenter(b->GetMass() * f, true);
            break;
        case ForceMode::Impulse:
            b->ApplyLinearImpulseToCenter(f, true);
            break;
        case ForceMode::VelocityChange:
            b->SetLinearVelocity(b->GetLinearVelocity() + f);
            // Unlike SetVelocity, this wakes the body even when the change is zero.
            b->SetAwake(true);
            break;
    }
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
    b2Body* b = DynamicBody(*this);
    if (!b || !std::isfinite(torque.y)) return;
    float t = -torque.y;
    switch (mode) {
        case ForceMode::Force:
            b->ApplyTorque(t, true);
            break;
        case ForceMode::Acceleration:
            b->ApplyTorque(b->GetInertia() * t, true);
            break;
        case ForceMode::Impulse:
            b->ApplyAngularImpulse(t, true);
            break;
        case ForceMode::VelocityChange:
            b->SetAngularVelocity(b->GetAngularVelocity() + t);
            b->SetAwake(true);
            break;
    }
}

void Rigidbody::SetMass(float mass) {
    VORX_ASSERT(mass > 0 && std::isfinite(mass) && "mass must be positive");
    // Written as !(mass > 0) so that NaN fails too; a rejected value leaves the old mass in place.
    if (!(mass > 0) || !std::isfinite(mass)) return;
    m_mass = mass;
    if (auto* s = Current()) s->ApplyBodySettings(*this);
}

void Rigidbody::SetDrag(float drag) {
    // Bad input falls back to no damping rather than being refused: -2, NaN and infinity all
    // become 0.
    m_drag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    if (auto* s = Current()) s->ApplyBodySettings(*this);
}

void Rigidbody::SetAngularDrag(float drag) {
    m_angularDrag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    if (auto* s = Current()) s->ApplyBodySettings(*this);
}

void Rigidbody::SetIsKinematic(bool value) {
    if (m_isKinematic == value) return;
    m_isKinematic = value;
    if (auto* s = Current()) s->ApplyBodySettings(*this);
}

void Rigidbody::SetConstraints(uint8_t constraints) {
    m_constraints = constraints;
    if (auto* s = Current()) s->ApplyBodySettings(*this);
}

void Rigidbody::SetFreezeRotation(bool value) {
    // Position bits survive both ways: 2 | 112 gives 114, and 114 & ~112 gives 2 again.
    SetConstraints(value ? (m_constraints | kFreezeRotation) : (m_constraints & ~kFreezeRotation));
}

Vec3 Rigidbody::position() const {
    Vec3 p = transform()->position();
    auto* s = Current();
    if (b2Body* b = s ? s->BodyOf(*this) : nullptr) {
        b2Vec2 q = b->GetPosition();
        // Box2D's y is world z. A transform written since the last step shows here only in its
        // height until the body is teleported.
        p.x = q.x;
        p.z = q.y;
    }
    return p;
}

Quat Rigidbody::rotation() const {
    Quat q = transform()->rotation();
    auto* s = Current();
    b2Body* b = s ? s->BodyOf(*this) : nullptr;
    if (!b) return q;
    float yaw = physics_internal::YawOf(q);
    float bodyYaw = -b->GetAngle() * kRad2Deg;
    // Adds just the heading difference, which keeps the tilt in q: transform yaw 30 and body angle
    // -50 degrees give bodyYaw 50, a turn of 20.
    return (Quat::AngleAxis(bodyYaw - yaw, Vec3::up()) * q).normalized();
}

void Rigidbody::MovePosition(Vec3 position) {
    if (!Finite(position)) return;
    auto* s = Current();
    physics_internal::BodyRecord* r = s ? s->RecordOf(*this) : nullptr;
    if (!r) {
        transform()->SetPosition(position);
        return;
    }
    // A second call before the step overwrites the first target.
    r->movePending = true;
    r->writeHeight = true;
    r->movePosition = position;
}

void Rigidbody::MoveRotation(Quat rotation) {
    auto* s = Current();
    physics_internal::BodyRecord* r = s ? s->RecordOf(*this) : nullptr;
    if (!r) {
        transform()->SetRotation(rotation);
        return;
    }
    r->rotatePending = true;
    // Only the heading is kept, so tilt in the argument is dropped here, though not in the
    // transform fallback above. A yaw of 90 becomes about -1.571 radians.
    r->moveAngle = -physics_internal::YawOf(rotation) * kDeg2Rad;
}

bool Rigidbody::IsSleeping() const {
    auto* s = Current();
    b2Body* b = s ? s->BodyOf(*this) : nullptr;
    return b && !b->IsAwake();
}

void Rigidbody::WakeUp() {
    auto* s = Current();
    if (b2Body* b = s ? s->BodyOf(*this) : nullptr) b->SetAwake(true);
}

void Rigidbody::Sleep() {
    auto* s = Current();
    // Box2D also zeroes the velocities and the gathered forces of a body put to sleep, so waking
    // it does not resume its motion.
    if (b2Body* b = s ? s->BodyOf(*this) : nullptr) b->SetAwake(false);
}

}  // namespace vorx
