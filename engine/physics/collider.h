#pragma once
// Shapes that take part in physics: boxes, spheres and capsules, seen from above.
//
// Physics runs in the ground plane (see physics_world.h): a collider is the footprint of its
// shape on the world x/z plane, extended without limit in height, so two colliders meet when
// their footprints overlap, whatever their heights. Shapes follow the transform: position,
// rotation and lossy scale of the object (a tank that grows by scaling gets a bigger footprint at
// the next physics step). The ground itself needs no collider; one would touch everything.
//
// A collider belongs to the Rigidbody on its own object or its nearest ancestor and moves with
// it; without one it is static. A disabled collider, or one on an inactive object, is out of the
// world: it touches nothing, queries skip it, and the pairs it was in end with Exit messages.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

class Rigidbody;
namespace physics_internal {
class WorldState;
}

/// The kind of shape a collider has.
enum class ColliderShape : uint8_t { Box, Sphere, Capsule };

class Collider : public Component {
public:
    ColliderShape shape() const { return m_shape; }

    bool isTrigger() const { return m_isTrigger; }
    /// A trigger reports overlaps (OnTrigger*) and pushes nothing; a solid collider reports
    /// contacts (OnCollision*). Changing it ends the collider's current pairs with Exit messages.
    void SetIsTrigger(bool value);

    /// Centre of the shape in the object's local space (scaled and rotated with the object).
    Vec3 center() const { return m_center; }
    void SetCenter(Vec3 local);

    /// Friction coefficient (default 0.6); two colliders combine theirs as sqrt(a * b).
    float friction() const { return m_friction; }
    void SetFriction(float value);
    /// Restitution 0..1 (default 0); two colliders use the larger of theirs.
    float bounciness() const { return m_bounciness; }
    void SetBounciness(float value);

    /// The Rigidbody this collider moves with; nullptr when static or out of the world.
    Rigidbody* attachedRigidbody() const;

protected:
    explicit Collider(ColliderShape shape) : m_shape(shape) {}
    /// Rebuilds the footprint after a shape parameter changed; no-op while out of the world.
    void ShapeChanged();

private:
    friend class physics_internal::WorldState;
    void OnEnable() override;
    void OnDisable() override;

    ColliderShape m_shape;
    bool m_isTrigger = false;
    Vec3 m_center;
    float m_friction = 0.6f;
    float m_bounciness = 0;
    int m_slot = -1;  // record in the physics world; -1 while out of it
};

/// An oriented box; `size` is its full extent along the local axes.
class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(ColliderShape::Box) {}
    Vec3 size() const { return m_size; }
    /// Full size in local units (negative components count as positive).
    void SetSize(Vec3 size);

private:
    Vec3 m_size = Vec3::one();
};

/// A sphere; its footprint is a circle of `radius` times the largest axis of the lossy scale.
class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    float radius() const { return m_radius; }
    /// Radius in local units.
    void SetRadius(float radius);

private:
    float m_radius = 0.5f;
};

/// A capsule along one local axis; upright (y) it stands on a circle, lying down it covers a
/// rounded strip.
class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    float radius() const { return m_radius; }
    /// Radius in local units (scaled by the larger of the two cross-axis scales).
    void SetRadius(float radius);
    /// Full length including both caps, in local units along the axis.
    float height() const { return m_height; }
    void SetHeight(float height);
    /// Axis: 0 = x, 1 = y (default), 2 = z.
    int direction() const { return m_direction; }
    void SetDirection(int axis);

private:
    float m_radius = 0.5f;
    float m_height = 2.0f;
    int m_direction = 1;
};

}  // namespace vorx
