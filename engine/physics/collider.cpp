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
    if (!s || m_slot < 0) return;
    s->UnregisterCollider(*this);
    s->RegisterCollider(*this);
}

void Collider::SetCenter(Vec3 local) {
    m_center = local;
    ShapeChanged();
}

void Collider::SetFriction(float value) {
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

// Box2D rejects degenerate shapes (it asserts): every piece keeps at least this size.
constexpr float kMinExtent = 0.005f;
constexpr float kMinArea = 1e-4f;
// Points closer than this are one (Box2D welds at half of it).
constexpr float kWeld = 0.005f;

float Cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float MaxAbs(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

/// A rectangle of half-width `half` around the segment a-b, counter-clockwise.
void Strip(Vec2 a, Vec2 b, float half, Footprint& out) {
    Vec2 d = b - a;
    float len = d.magnitude();
    Vec2 u = len > 1e-6f ? d / len : Vec2{1, 0};
    Vec2 n{-u.y * half, u.x * half};
    out.kind = Footprint::kPolygon;
    out.count = 4;
    out.vertices[0] = a - n;
    out.vertices[1] = b - n;
    out.vertices[2] = b + n;
    out.vertices[3] = a + n;
}

/// Convex polygon around `points` (at most 8); falls back to a thin strip or a small square
/// when they are (nearly) on a line or a point.
void HullOf(Vec2* points, int n, Footprint& out) {
    // Weld near-duplicates first (an upright box projects each top corner onto a bottom one).
    int m = 0;
    for (int i = 0; i < n; ++i) {
        bool dup = false;
        for (int k = 0; k < m && !dup; ++k)
            dup = (points[i] - points[k]).sqrMagnitude() < kWeld * kWeld;
        if (!dup) points[m++] = points[i];
    }
    // Insertion sort by x, then y: at most eight points.
    for (int i = 1; i < m; ++i)
        for (int j = i;
             j > 0 && (points[j].x < points[j - 1].x ||
                       (points[j].x == points[j - 1].x && points[j].y < points[j - 1].y));
             --j)
            std::swap(points[j], points[j - 1]);
    // Monotone chain, counter-clockwise, collinear points dropped.
    Vec2 h[16];
    int k = 0;
    for (int i = 0; i < m; ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], points[i]) <= 0)
            --k;
        h[k++] = points[i];
    }
    for (int i = m - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(h[k - 2], h[k - 1], points[i]) <= 0)
            --k;
        h[k++] = points[i];
    }
    int count = std::max(0, k - 1);
    float area = 0;
    for (int i = 0; i < count; ++i) {
        Vec2 a = h[i], b = h[(i + 1) % count];
        area += a.x * b.y - a.y * b.x;
    }
    area *= 0.5f;
    if (count >= 3 && count <= 8 && area >= kMinArea) {
        out.kind = Footprint::kPolygon;
        out.count = count;
        for (int i = 0; i < count; ++i)
            out.vertices[i] = h[i];
        return;
    }
    // Degenerate: the two points farthest apart give the strip's spine.
    Vec2 a = m > 0 ? points[0] : Vec2{}, b = a;
    float best = -1;
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j)
            if (float d = (points[i] - points[j]).sqrMagnitude(); d > best) {
                best = d;
                a = points[i];
                b = points[j];
            }
    if ((b - a).sqrMagnitude() < 4 * kMinExtent * kMinExtent) {
        Vec2 c = (a + b) * 0.5f;
        a = c - Vec2{kMinExtent, 0};
        b = c + Vec2{kMinExtent, 0};
    }
    Strip(a, b, kMinExtent, out);
}

void Circle(Vec2 centre, float radius, Footprint& out) {
    out.kind = Footprint::kCircle;
    out.centre = centre;
    out.radius = std::max(radius, kMinExtent);
}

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
    float scale = std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
    Vec2 centre = f.ToLocal(t.TransformPoint(sphere.center()));
    Circle(Finite(centre) ? centre : Vec2{}, sphere.radius() * scale, out[0]);
    return 1;
}

int CapsuleFootprint(const CapsuleCollider& cap, const Transform& t, const Frame& f,
                     Footprint* out) {
    Vec3 s = t.lossyScale();
    float sc[3] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    int axis = cap.direction();
    float axisScale = sc[axis];
    float crossScale = std::max(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
    float radius = std::max(cap.radius() * crossScale, kMinExtent);
    // Distance from the centre to each cap's centre, in world units and back in local ones.
    float halfWorld = std::max(0.0f, cap.height() * axisScale * 0.5f - radius);
    float halfLocal = axisScale > 1e-6f ? halfWorld / axisScale : 0.0f;
    Vec3 dir = axis == 0 ? Vec3::right() : axis == 1 ? Vec3::up() : Vec3::forward();
    Vec2 a = f.ToLocal(t.TransformPoint(cap.center() - dir * halfLocal));
    Vec2 b = f.ToLocal(t.TransformPoint(cap.center() + dir * halfLocal));
    if (!Finite(a) || !Finite(b)) a = b = Vec2{};
    // Standing up, or lying along the line of sight: one circle.
    if ((b - a).sqrMagnitude() < 4 * kMinExtent * kMinExtent) {
        Circle((a + b) * 0.5f, radius, out[0]);
        return 1;
    }
    Circle(a, radius, out[0]);
    Circle(b, radius, out[1]);
    Strip(a, b, radius, out[2]);
    return 3;
}

}  // namespace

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
    Circle({}, kMinExtent, out[0]);
    return 1;
}

}  // namespace physics_internal
}  // namespace vorx
