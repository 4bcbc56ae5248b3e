#pragma once
// What a contact message carries: the other side of a touching pair and where the two touch.
//
// Handed to OnCollisionEnter/Stay/Exit; the pointers are valid for the duration of the callback
// only (hold a Ref<T> to keep track of the other side).

#include "engine/core/math.h"

namespace vorx {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

/// One point of a contact, in world space.
struct ContactPoint {
    /// Where the shapes touch; its height is that of the receiving collider's centre.
    Vec3 point;
    /// Unit normal in the ground plane, pointing from the other collider towards this one.
    Vec3 normal;
    /// Gap between the shapes along the normal in world units; negative while they overlap.
    float separation = 0;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// A contact message about the other side of a touching pair.
struct Collision {
    static constexpr int kMaxContacts = 2;

    /// The other side's object: its rigidbody's object if it has one, else its collider's.
    /// Null in an Exit sent because the other side was destroyed (as are the next three).
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Collider* collider = nullptr;
    /// The other collider's rigidbody; null for a static collider.
    Rigidbody* rigidbody = nullptr;
    /// Velocity of the other side relative to this one (world units per second, y = 0), taken
    /// when the touch began for Enter and after the step for Stay; zero for Exit.
    Vec3 relativeVelocity;
    /// Up to two points; Exit messages and trigger pairs carry none.
    ContactPoint contacts[kMaxContacts];
    int contactCount = 0;
};

}  // namespace vorx
