// Physics queries (overlap, ray) and the layer matrix, in the names game code expects.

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
using physics_internal::WorldState;

/// Longest ray cast; the arena is a few hundred units across.
constexpr float kMaxRayLength = 1.0e5f;

const ColliderRecord& RecordOf(const WorldState& s, b2Fixture* f) {
    return s.colliderRecord(static_cast<int>(f->GetUserData().pointer));
}

bool LayerInMask(const GameObject* go, int mask) {
    int layer = static_cast<unsigned>(go->layer) < 32u ? go->layer : 0;
    return (static_cast<unsigned>(mask) >> layer) & 1u;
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
