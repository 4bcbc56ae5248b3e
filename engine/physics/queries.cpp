// Physics queries (overlap, ray) and the layer matrix, in the names game code expects.

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/world_state.h"

namespace vorx {
namespace {

using physics_internal::ColliderRecord;
using physics_internal::QueryEntry;
using physics_internal::WorldState;

/// Longest ray cast; the arena is a few hundred units across.
constexpr float kMaxRayLength = 1.0e5f;

const ColliderRecord& RecordOf(const WorldState& s, b2Fixture* f) {
    return s.colliderRecord(static_cast<int>(f->GetUserData().pointer));
}

bool LayerInMask(int layer, int mask) {
    return (static_cast<unsigned>(mask) >> layer) & 1u;
}

bool LayerInMask(const GameObject* go, int mask) {
    return LayerInMask(static_cast<unsigned>(go->layer) < 32u ? go->layer : 0, mask);
}

/// Collects colliders overlapping a circle into `Sink`: add(Collider*) returns false when full,
/// has(Collider*) tells whether it is already in.
template <class Sink>
class CircleQuery final : public b2QueryCallback {
public:
    CircleQuery(const WorldState& state, Vec3 centre, float radius, int mask, bool triggers,
                Sink& sink)
        : m_state(state), m_mask(mask), m_triggers(triggers), m_sink(sink) {
        m_circle.m_p.Set(centre.x, centre.z);
        m_circle.m_radius = radius;
        m_xf.SetIdentity();
    }

    bool ReportFixture(b2Fixture* f) override {
        const ColliderRecord& r = RecordOf(m_state, f);
        if (!r.collider || !LayerInMask(r.gameObject, m_mask)) return true;
        if (f->IsSensor() && !m_triggers) return true;
        if (!b2TestOverlap(&m_circle, 0, f->GetShape(), 0, m_xf, f->GetBody()->GetTransform()))
            return true;
        // A collider of several fixtures is reported once.
        if (r.fixtureCount > 1 && m_sink.has(r.collider)) return true;
        return m_sink.add(r.collider);
    }

private:
    const WorldState& m_state;
    int m_mask;
    bool m_triggers;
    Sink& m_sink;
    b2CircleShape m_circle;
    b2Transform m_xf;
};

template <class Sink>
void QueryCircle(Vec3 centre, float radius, int mask, QueryTriggerInteraction triggers,
                 Sink& sink) {
    WorldState* s = physics_internal::Current();
    if (!s || !(radius >= 0) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.z))
        return;
    CircleQuery<Sink> q(*s, centre, radius, mask, triggers == QueryTriggerInteraction::Collide,
                        sink);
    b2AABB box;
    box.lowerBound.Set(centre.x - radius, centre.z - radius);
    box.upperBound.Set(centre.x + radius, centre.z + radius);
    s->world().QueryAABB(&q, box);
}

struct VectorSink {
    std::vector<Collider*>& out;
    bool add(Collider* c) {
        out.push_back(c);
        return true;
    }
    bool has(Collider* c) const { return std::find(out.begin(), out.end(), c) != out.end(); }
};

struct ArraySink {
    Collider** out;
    int capacity;
    int count = 0;
    bool add(Collider* c) {
        out[count++] = c;
        return count < capacity;
    }
    bool has(Collider* c) const { return std::find(out, out + count, c) != out + count; }
};

/// Collects the pieces overlapping any of several concentric circles, each with the circles it
/// overlaps. The world is searched once, with the box of the largest circle: the tree reports
/// the fixtures of a smaller box in the same order, as a subsequence.
///
/// Each circle's verdict is the one CircleQuery's test (b2TestOverlap) gives. That test measures
/// the distance between the circle's centre and the piece, which does not depend on the radius:
/// it is measured once per piece here, and only a radius within rounding of that distance is
/// handed to the full test.
class RingsQuery final : public b2QueryCallback {
public:
    /// `largest` is the largest radius of `radii` that overlaps anything (>= 0, finite).
    RingsQuery(const WorldState& state, Vec3 centre, const float* radii, int count, float largest,
               int mask, bool triggers, std::vector<SphereOverlap>& out)
        : m_state(state),
          m_radii(radii),
          m_count(count),
          m_mask(mask),
          m_triggers(triggers),
          m_out(out) {
        m_circle.m_p.Set(centre.x, centre.z);
        m_xf.SetIdentity();
        // Far beyond any rounding of the distances below, so that a piece rejected by its box
        // is one every circle's own test would also miss.
        const float reach = largest + kBoxMargin + kBoxMargin * largest;
        m_reach2 = reach * reach;
    }

    bool ReportFixture(b2Fixture* f) override {
        if (f->IsSensor() && !m_triggers) return true;
        // The piece lies inside its box (Box2D keeps one around each shape as it stands, and a
        // static collider's never moves): a box out of reach of the largest circle holds
        // nothing any circle meets. Static pieces are decided from the dense query table, most
        // of them without a visit to their records or objects.
        const int slot = static_cast<int>(f->GetUserData().pointer);
        const QueryEntry& q = m_state.queryEntry(slot);
        if (!q.collider) return true;
        if (q.isStatic) {
            if (OutOfReach(q.lower.x, q.lower.y, q.upper.x, q.upper.y) ||
                !LayerInMask(q.layer, m_mask))
                return true;
        } else {
            const b2AABB& box = f->GetAABB(0);
            if (OutOfReach(box.lowerBound.x, box.lowerBound.y, box.upperBound.x,
                           box.upperBound.y) ||
                !LayerInMask(m_state.colliderRecord(slot).gameObject, m_mask))
                return true;
        }
        const b2Shape* shape = f->GetShape();
        const b2Transform& xf = f->GetBody()->GetTransform();

        // Distance from the centre to the piece's surface; a circle overlaps when its radius
        // reaches it (up to the overlap test's tolerance).
        const float gap = SurfaceDistance(shape, xf);
        const float slack = kUndecided + 1e-5f * std::fabs(gap);

        uint32_t circles = 0;
        for (int i = 0; i < m_count; ++i) {
            const float radius = m_radii[i];
            if (!(radius >= 0) || !std::isfinite(radius)) continue;
            bool overlaps;
            if (radius > gap + slack) {
                overlaps = true;
            } else if (radius < gap - slack) {
                overlaps = false;
            } else {
                m_circle.m_radius = radius;
                overlaps = b2TestOverlap(&m_circle, 0, shape, 0, m_xf, xf);
            }
            if (overlaps) circles |= 1u << i;
        }
        if (circles) m_out.push_back({q.collider, circles});
        return true;
    }

private:
    // Radii this close to a piece's edge are decided by the full test.
    static constexpr float kUndecided = 1e-3f;
    // Margin of the box test, absolute and relative to the reach: ten times the band the full
    // test decides.
    static constexpr float kBoxMargin = 1e-2f;

    bool OutOfReach(float lowerX, float lowerY, float upperX, float upperY) const {
        const b2Vec2& p = m_circle.m_p;
        const float dx = std::max(std::max(lowerX - p.x, p.x - upperX), 0.0f);
        const float dy = std::max(std::max(lowerY - p.y, p.y - upperY), 0.0f);
        return dx * dx + dy * dy > m_reach2;
    }

    /// Distance from the circles' centre to the surface of `shape` (negative inside).
    float SurfaceDistance(const b2Shape* shape, const b2Transform& xf) const {
        const b2Vec2 p = b2MulT(xf, m_circle.m_p);
        if (shape->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            return b2Distance(p, circle->m_p) - circle->m_radius;
        }
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int n = polygon->m_count;
            bool inside = true;
            float best = b2_maxFloat;
            for (int i = 0; i < n; ++i) {
                const b2Vec2& a = polygon->m_vertices[i];
                const b2Vec2& b = polygon->m_vertices[i + 1 < n ? i + 1 : 0];
                if (b2Dot(polygon->m_normals[i], p - a) > 0) inside = false;
                const b2Vec2 e = b - a;
                const float t =
                    b2Clamp(b2Dot(p - a, e) / b2Max(b2Dot(e, e), b2_epsilon), 0.0f, 1.0f);
                best = b2Min(best, b2DistanceSquared(p, a + t * e));
            }
            return (inside ? 0.0f : std::sqrt(best)) - polygon->m_radius;
        }
        // Any other shape: the closest-point search of the overlap test itself.
        b2CircleShape point;
        point.m_p = m_circle.m_p;
        point.m_radius = 0;
        b2DistanceInput input;
        input.proxyA.Set(&point, 0);
        input.proxyB.Set(shape, 0);
        input.transformA = m_xf;
        input.transformB = xf;
        input.useRadii = false;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput output;
        b2Distance(&output, &cache, &input);
        return output.distance - shape->m_radius;
    }

    const WorldState& m_state;
    const float* m_radii;
    int m_count;
    int m_mask;
    bool m_triggers;
    std::vector<SphereOverlap>& m_out;
    b2CircleShape m_circle;
    b2Transform m_xf;
    float m_reach2 = 0;
};

/// Keeps the closest fixture the ray reports.
class ClosestRay final : public b2RayCastCallback {
public:
    ClosestRay(const WorldState& state, int mask, bool triggers)
        : m_state(state), m_mask(mask), m_triggers(triggers) {}

    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        const ColliderRecord& r = RecordOf(m_state, f);
        if (!r.collider || !LayerInMask(r.gameObject, m_mask)) return -1.0f;
        if (f->IsSensor() && !m_triggers) return -1.0f;
        m_fixture = f;
        m_point = point;
        m_normal = normal;
        m_fraction = fraction;
        return fraction;  // only closer hits from here on
    }

    const WorldState& m_state;
    int m_mask;
    bool m_triggers;
    b2Fixture* m_fixture = nullptr;
    b2Vec2 m_point;
    b2Vec2 m_normal;
    float m_fraction = 1.0f;
};

}  // namespace

int Physics::OverlapSphere(Vec3 centre, float radius, int layerMask, std::vector<Collider*>& out,
                           QueryTriggerInteraction triggers) {
    out.clear();
    VectorSink sink{out};
    QueryCircle(centre, radius, layerMask, triggers, sink);
    return static_cast<int>(out.size());
}

int Physics::OverlapSphereNonAlloc(Vec3 centre, float radius, Collider** results, int capacity,
                                   int layerMask, QueryTriggerInteraction triggers) {
    VORX_ASSERT((results || capacity <= 0) && "OverlapSphereNonAlloc needs a buffer");
    if (!results || capacity <= 0) return 0;
    ArraySink sink{results, capacity};
    QueryCircle(centre, radius, layerMask, triggers, sink);
    return sink.count;
}

int Physics::OverlapSpheres(Vec3 centre, const float* radii, int count, int layerMask,
                            std::vector<SphereOverlap>& out, QueryTriggerInteraction triggers) {
    out.clear();
    WorldState* s = physics_internal::Current();
    if (!s || !radii || !std::isfinite(centre.x) || !std::isfinite(centre.z)) return 0;
    count = std::min(count, kMaxSpheres);
    float largest = -1;
    for (int i = 0; i < count; ++i)
        if (radii[i] >= 0 && std::isfinite(radii[i])) largest = std::max(largest, radii[i]);
    if (largest < 0) return 0;
    s->PrepareQuery();
    RingsQuery q(*s, centre, radii, count, largest, layerMask,
                 triggers == QueryTriggerInteraction::Collide, out);
    b2AABB box;
    box.lowerBound.Set(centre.x - largest, centre.z - largest);
    box.upperBound.Set(centre.x + largest, centre.z + largest);
    s->world().QueryAABB(&q, box);
    return static_cast<int>(out.size());
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    WorldState* s = physics_internal::Current();
    if (!s) return false;
    Vec3 dir = direction.normalized();
    float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    float length = std::min(maxDistance, kMaxRayLength);
    if (!(length > 0) || flat < 1e-6f || !std::isfinite(origin.x) || !std::isfinite(origin.z))
        return false;
    // The 2D segment is the ray's shadow on the ground: a fraction along one is a fraction
    // along the other.
    b2Vec2 from(origin.x, origin.z);
    b2Vec2 to(origin.x + dir.x * length, origin.z + dir.z * length);
    if (b2DistanceSquared(from, to) < 1e-12f) return false;
    ClosestRay ray(*s, layerMask, triggers == QueryTriggerInteraction::Collide);
    s->world().RayCast(&ray, from, to);
    if (!ray.m_fixture) return false;
    const ColliderRecord& r = RecordOf(*s, ray.m_fixture);
    hit.collider = r.collider;
    hit.rigidbody = s->AttachedRigidbody(*r.collider);
    hit.transform = r.transform;
    hit.distance = ray.m_fraction * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = {ray.m_normal.x, 0, ray.m_normal.y};
    return true;
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    WorldState* s = physics_internal::Current();
    bool valid =
        a >= 0 && a < physics_internal::kLayerCount && b >= 0 && b < physics_internal::kLayerCount;
    VORX_ASSERT(s && "IgnoreLayerCollision needs a PhysicsWorld");
    VORX_ASSERT(valid && "layers are 0..31");
    if (!s || !valid) return;
    s->SetLayersCollide(a, b, !ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    WorldState* s = physics_internal::Current();
    if (!s || a < 0 || a >= physics_internal::kLayerCount || b < 0 ||
        b >= physics_internal::kLayerCount)
        return false;
    return !s->LayersCollide(a, b);
}

void Physics::SyncTransforms() {
    if (WorldState* s = physics_internal::Current()) s->Sync(0);
}

}  // namespace vorx
