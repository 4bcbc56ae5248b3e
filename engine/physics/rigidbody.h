#pragma once
// A body that moves under physics: velocity, forces, mass, damping, kinematic mode.
//
// The body lives in the ground plane (see physics_world.h): it moves along world x and z and turns
// about the world y axis; the height of its object is left to the transform. Colliders on its
// object and on descendants (down to the next Rigidbody) move with it and give it its mass
// distribution; `mass` sets the total.
//
// Writing the object's transform teleports the body at the next physics step (velocity kept);
// after each step the body's pose is written back to the transform, with the height and any tilt
// of the object untouched. A kinematic body is moved only by its transform or by
// MovePosition/MoveRotation; it pushes dynamic bodies and ignores forces.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

namespace physics_internal {
class WorldState;
}

/// How AddForce and AddTorque apply their argument.
enum class ForceMode : uint8_t {
    Force,           ///< Newtons, spread over the next physics step (mass counts).
    Acceleration,    ///< Units per second squared over the next step (mass ignored).
    Impulse,         ///< Instant change of momentum: velocity += value / mass.
    VelocityChange,  ///< Instant change of velocity (mass ignored).
};

/// Axes a Rigidbody may not move along or turn about; combine with |. Only the ground-plane ones
/// act (position x and z, rotation y); the others are accepted and have nothing to stop.
enum RigidbodyConstraints : uint8_t {
    kFreezeNone = 0,
    kFreezePositionX = 1 << 1,
    kFreezePositionY = 1 << 2,
    kFreezePositionZ = 1 << 3,
    kFreezeRotationX = 1 << 4,
    kFreezeRotationY = 1 << 5,
    kFreezeRotationZ = 1 << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Rigidbody final : public Component {
public:
    Rigidbody() = default;

    /// Linear velocity in world units per second (y is always 0).
    Vec3 velocity() const;
    /// Sets the linear velocity (y ignored). Ignored on a kinematic body. Speeds above 100 units
    /// per second are clipped by the solver (2 units per 0.02 s step).
    void SetVelocity(Vec3 v);
    /// Angular velocity in radians per second about world y (x and z are always 0); positive turns
    /// forward towards +x, as a positive yaw does.
    Vec3 angularVelocity() const;
    /// Sets the angular velocity (only y is used). Ignored on a kinematic body.
    void SetAngularVelocity(Vec3 w);

    /// Applies a force at the centre of mass (y ignored). Ignored on a kinematic body and while the
    /// body is out of the world.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    /// Applies a torque about world y (only y is used), with the same modes as AddForce.
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    float mass() const { return m_mass; }
    /// Total mass (> 0; default 1). The colliders' footprints decide the centre and inertia.
    void SetMass(float mass);
    /// Linear damping per second (default 0): v *= 1 / (1 + dt * drag) each step.
    float drag() const { return m_drag; }
    void SetDrag(float drag);
    /// Angular damping per second (default 0.05).
    float angularDrag() const { return m_angularDrag; }
    void SetAngularDrag(float drag);

    bool isKinematic() const { return m_isKinematic; }
    /// Kinematic bodies ignore forces and contacts; switching stops the body.
    void SetIsKinematic(bool value);

    /// RigidbodyConstraints bits.
    uint8_t constraints() const { return m_constraints; }
    void SetConstraints(uint8_t constraints);
    /// Shorthand for the rotation bits of the constraints.
    bool freezeRotation() const { return (m_constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool value);

    /// The body's position: ground-plane coordinates from the body, height from the transform.
    Vec3 position() const;
    /// The body's rotation: heading from the body, tilt from the transform.
    Quat rotation() const;
    /// Moves the body to `position` during the next physics step: a kinematic body travels there
    /// (pushing what is in the way), a dynamic one is placed there with its velocity kept.
    void MovePosition(Vec3 position);
    /// Turns the body to the heading of `rotation` during the next step, like MovePosition.
    void MoveRotation(Quat rotation);

    /// True while the solver has put the body to rest (it wakes on contact, force or move).
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

private:
    friend class physics_internal::WorldState;
    void OnEnable() override;
    void OnDisable() override;

    float m_mass = 1.0f;
    float m_drag = 0;
    float m_angularDrag = 0.05f;
    uint8_t m_constraints = kFreezeNone;
    bool m_isKinematic = false;
    int m_slot = -1;  // record in the physics world; -1 while out of it
};

}  // namespace vorx
