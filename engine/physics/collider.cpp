/*
 * Keeps the physics world informed about colliders and computes the flat footprints that stand for
 * them there. Enabling registers a collider and disabling unregisters it; setters store a
 * cleaned-up value and then ask for a rebuild, which happens only while a world is current and the
 * collider holds a slot in it. BuildFootprints picks the routine for the shape, which takes points
 * from local space through the transform to world space and then into the given frame's plane.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/physics/world_state.h"

namespace vorx {

// --- Component side --------------------------------------------------------------------------

void Collider::OnEnable() {
    if (auto* s = physics_internal::Current()) s->RegisterCollider(*this);
}

void Collider::OnDisable() {
    if (auto* s = physics_internal::Current()) s->UnregisterCollider(*this);
}

void Collider::SetIsTrigger(bool value) {
    if (m_isTrigger == value) return;
    m_isTrigger = value;
    // A pair does not change kind: the old pairs end and new ones begin at the next step.
    auto* s = physics_internal::Current();
    // Out of the world the stored flag is enough: there are no pairs to end.
    if (!s || m_slot < 0) return;
    s->UnregisterCollider(*this);
    s->RegisterCollider(*this);
}

void Collider::SetCenter(Vec3 local) {
    m_center = local;
    ShapeChanged();
}

void Collider::SetFriction(float value) {
    // Two frictions combine as sqrt(a * b), so a single negative one would give NaN.
    m_friction = std::max(0.0f, value);
    ShapeChanged();
}

void Collider::SetBounciness(float value) {
    m_bounciness = std::clamp(value, 0.0f, 1.0f);
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    auto* s = physics_internal::Current();
    return s ? s->AttachedRigidbody(*this) : nullptr;
}

void Collider::ShapeChanged() {
    auto* s = physics_internal::Current();
    if (s && m_slot >= 0) s->RebuildCollider(*this);
}

void BoxCollider::SetSize(Vec3 size) {
    m_size = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    m_height = std::fabs(height);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    m_direction = std::clamp(axis, 0, 2);
    ShapeChanged();
}

// --- Footprints ------------------------------------------------------------------------------

namespace physics_internal {
namespace {

bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float MaxAbs(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

// Projects all eight corners and takes their hull, so a tilted box gets the outline of its whole
// shadow. The bits of i choose the signs: i = 5 is +x, -y, +z. Corners that are not finite are
// left out, so n can be below 8.
int BoxFootprint(const BoxCollider& box, const Transform& t, const Frame& f, Footprint* out) {
    Vec3 h = box.size() * 0.5f;
    Vec3 c = box.center();
    Vec2 points[8];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner{c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y),
                    c.z + ((i & 4) ? h.z : -h.z)};
        Vec2 p = f.ToLocal(t.TransformPoint(corner));
        if (Finite(p)) points[n++] = p;
    }
    HullOf(points, n, out[0]);
    return 1;
}

int SphereFootprint(const SphereCollider& sphere, const Transform& t, const Frame& f,
                    Footprint* out) {
    Vec3 s = t.lossyScale();
    // A sphere stays round under uneven scale by using the largest axis: scale (1, -3, 2) with
    // radius 0.5 gives 1.5.
    float scale = std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
    Vec2 centre = f.ToLocal(t.TransformPoint(sphere.center()));
    CircleOf(Finite(centre) ? centre : Vec2{}, sphere.radius() * scale, out[0]);
    return 1;
}

int CapsuleFootprint(const CapsuleCollider& cap, const Transform& t, const Frame& f,
                     Footprint* out) {
    Vec3 s = t.lossyScale();
    float sc[3] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    int axis = cap.direction();
    float axisScale = sc[axis];
    // The other two axes, wrapping round: for axis 2 these are 0 and 1.
    float crossScale = std::max(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
    float radius = std::max(cap.radius() * crossScale, kMinExtent);
    // Distance from the centre to each cap's centre, in world units and back in local ones.
    float halfWorld = std::max(0.0f, cap.height() * axisScale * 0.5f - radius);
    // TransformPoint applies the scale again, so it is divided out here. Height 2 and radius 0.5
    // at scale 1 give 0.5; at scale (3, 1, 1) an upright capsule has radius 1.5, and the clamp
    // above gives 0.
    float halfLocal = axisScale > 1e-6f ? halfWorld / axisScale : 0.0f;
    Vec3 dir = axis == 0 ? Vec3::right() : axis == 1 ? Vec3::up() : Vec3::forward();
    Vec2 a = f.ToLocal(t.TransformPoint(cap.center() - dir * halfLocal));
    Vec2 b = f.ToLocal(t.TransformPoint(cap.center() + dir * halfLocal));
    // Both ends are reset together, which leads into the single-circle case below.
    if (!Finite(a) || !Finite(b)) a = b = Vec2{};
    // Standing up, or lying along the line of sight: one circle.
    if ((b - a).sqrMagnitude() < 4 * kMinExtent * kMinExtent) {
        CircleOf((a + b) * 0.5f, radius, out[0]);
        return 1;
    }
    CircleOf(a, radius, out[0]);
    CircleOf(b, radius, out[1]);
    // The strip joins the two end circles, so out needs room for three entries.
    StripOf(a, b, radius, out[2]);
    return 3;
}

}  // namespace

// Returns how many entries of out were filled, starting at out[0].
int BuildFootprints(const Collider& c, const Frame& frame, Footprint out[kMaxFixtures]) {
    const Transform& t = *c.transform();
    switch (c.shape()) {
        case ColliderShape::Box:
            return BoxFootprint(static_cast<const BoxCollider&>(c), t, frame, out);
        case ColliderShape::Sphere:
            return SphereFootprint(static_cast<const SphereCollider&>(c), t, frame, out);
        case ColliderShape::Capsule:
            return CapsuleFootprint(static_cast<const CapsuleCollider&>(c), t, frame, out);
    }
    // Reached only by a shape value outside the enum; a tiny circle keeps the count at one.
    CircleOf({}, kMinExtent, out[0]);
    return 1;
}

}  // namespace physics_internal
}  // namespace vorx
