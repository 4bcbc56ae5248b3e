#pragma once
// Queries and settings of the physics world, in the names game code expects.
//
// Everything works on the ground plane (see physics_world.h): shapes are footprints on world x/z
// with no height. Queries see the world as of the last physics step, plus colliders added,
// changed or removed since; call SyncTransforms() to include transforms written since.
// Without a PhysicsWorld every query finds nothing.

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/math.h"

namespace vorx {

class Collider;
class PhysicsWorld;
class Rigidbody;
class Transform;

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction : uint8_t { Collide, Ignore };

/// A collider piece found by OverlapSpheres, with the circles it overlaps.
struct SphereOverlap {
    Collider* collider = nullptr;
    /// Bit i: the piece overlaps the circle of the i-th radius.
    uint32_t circles = 0;
};

/// The closest hit of a ray.
struct RaycastHit {
    Collider* collider = nullptr;
    /// The collider's rigidbody; null for a static collider.
    Rigidbody* rigidbody = nullptr;
    /// The hit collider's transform.
    Transform* transform = nullptr;
    /// World point on the ray; its height follows the ray.
    Vec3 point;
    /// Outward normal of the surface hit, in the ground plane.
    Vec3 normal;
    /// Distance from the origin along the ray, in world units.
    float distance = 0;
};

class Physics {
public:
    static constexpr int kAllLayers = ~0;
    static constexpr int kIgnoreRaycastLayer = 2;
    /// Every layer but "ignore raycast".
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    /// The world that is running; nullptr when none.
    static PhysicsWorld* world();

    /// Colliders whose footprint overlaps the circle of `radius` around `centre` (height ignored)
    /// and whose object's layer is in `layerMask`. Clears `out`, fills it in the world's order and
    /// returns the count; reusing one vector allocates nothing in steady use. The pointers are
    /// valid until the end of the frame.
    static int OverlapSphere(Vec3 centre, float radius, int layerMask, std::vector<Collider*>& out,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// Like OverlapSphere into a caller buffer: stores at most `capacity` colliders and returns
    /// how many it stored.
    static int OverlapSphereNonAlloc(
        Vec3 centre, float radius, Collider** results, int capacity, int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);

    /// Up to kMaxSpheres concentric circles in one pass: what OverlapSphere would find for each
    /// radius, without searching the world once per radius. Clears `out` and fills it with one
    /// entry per collider piece overlapping any of the circles, in the world's order for the
    /// largest one; a capsule lying down may have several entries. OverlapSphere(centre,
    /// radii[i]) finds exactly the colliders of the entries with bit i set, in this order (each
    /// at its first such entry). Radii OverlapSphere would reject (negative, not finite) overlap
    /// nothing; radii past kMaxSpheres are ignored. Returns the number of entries.
    static constexpr int kMaxSpheres = 32;
    static int OverlapSpheres(Vec3 centre, const float* radii, int count, int layerMask,
                              std::vector<SphereOverlap>& out,
                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);

    /// Casts a ray over the ground plane: its horizontal part against the footprints. Finds the
    /// closest collider within `maxDistance` (measured along the ray) on `layerMask`; colliders
    /// containing the origin are not hit, and a vertical ray hits nothing.
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    /// True when the ray hits something (see the other overload).
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);

    /// Makes colliders on layers `a` and `b` (0..31) pass through each other, or meet again.
    /// Touching pairs that become ignored end with Exit at the next step. Needs a world; the
    /// matrix belongs to it and lasts across scene reloads.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    /// True when layers `a` and `b` pass through each other.
    static bool GetIgnoreLayerCollision(int a, int b);

    /// Applies transform writes to bodies and colliders now instead of at the next step.
    static void SyncTransforms();
};

}  // namespace vorx
