#pragma once
// The physics world: Box2D in the ground plane, stepped inside the engine's fixed step.
//
// Mapping: world (x, z) is Box2D (x, y); the height (world y) stays on the transforms. A yaw of
// `a` degrees about world +y (positive turns forward, +z, towards +x) is the Box2D angle
// -a * pi / 180: the world is left-handed, Box2D right-handed, so angles and torques change sign.
// Gravity is zero.
//
// Each fixed step (after FixedUpdate):
//   1. transforms written since the last step teleport their bodies; colliders whose transform
//      moved, turned, rescaled or changed layer rebuild or refilter their fixtures;
//   2. Box2D steps once (8 velocity, 3 position iterations) while a listener only records which
//      contacts began and ended;
//   3. bodies write their pose back to their transforms;
//   4. OnCollision*/OnTrigger* go out: each touching collider pair sends one Enter, then one Stay
//      per step, then one Exit, to every component (disabled ones too) of each collider's object
//      and, if different, its rigidbody's object. Callbacks may create, destroy, enable and
//      disable anything.
// Exits caused by disabling, deactivating or destroying a collider go out at the next step; a
// destroyed side hears nothing, and the survivor's OnTriggerExit is skipped (no collider to name)
// while its OnCollisionExit carries null pointers for the other side.
// A kinematic body meets static and kinematic colliders through its triggers only (and theirs),
// as solid kinematic and static shapes do not push each other.
//
// One world at a time, reachable as Physics::world(). Whoever builds the engine owns it:
//   PhysicsWorld physics; engine.AddSystem(&physics);
// It lives across scene reloads: unloading drops every body and contact; the next scene's
// components join as they are enabled.

#include <memory>

#include "engine/core/engine.h"

namespace vorx {

namespace physics_internal {
class WorldState;
}

class PhysicsWorld final : public EngineSystem {
public:
    /// Becomes Physics::world(); takes in the active colliders and rigidbodies of the current
    /// scene, if an engine runs.
    PhysicsWorld();
    /// Removes itself from the running engine and lets go of every component.
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Syncs transforms, steps `dt` seconds, writes poses back and sends contact messages.
    void FixedStep(float dt) override;
    /// Drops every body, fixture, contact and pending message of the scene being cleared.
    void SceneUnloading() override;
    /// Takes in active colliders and rigidbodies that are not in the world yet.
    void SceneLoaded(Scene& scene) override;

    /// Rigidbodies in the world.
    int rigidbodyCount() const;
    /// Colliders in the world (static ones included).
    int colliderCount() const;
    /// Collider pairs touching after the last step.
    int touchingPairCount() const;

    /// The state behind the world (engine/physics internals only).
    physics_internal::WorldState& state() { return *m_state; }

private:
    std::unique_ptr<physics_internal::WorldState> m_state;
};

}  // namespace vorx
