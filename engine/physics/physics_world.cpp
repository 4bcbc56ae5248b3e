#include "engine/physics/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_state.h"

namespace vorx {
namespace physics_internal {
namespace {

PhysicsWorld* g_world = nullptr;
WorldState* g_state = nullptr;

PlanePose PoseOf(const b2Body* b) {
    const b2Vec2& p = b->GetPosition();
    return {p.x, p.y, b->GetAngle()};
}

bool Near(float a, float b) {
    return std::fabs(a - b) <= 1e-4f;
}
bool Near(Vec3 a, Vec3 b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}
bool Near(Quat a, Quat b) {
    bool same = Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
    return same || (Near(a.x, -b.x) && Near(a.y, -b.y) && Near(a.z, -b.z) && Near(a.w, -b.w));
}
bool Near(const ShapeKey& a, const ShapeKey& b) {
    return Near(a.position, b.position) && Near(a.rotation, b.rotation) && Near(a.scale, b.scale);
}

ShapeKey KeyOf(const Transform& t, const Frame& f) {
    return {f.inverseYaw * (t.position() - f.position), f.inverseYaw * t.rotation(),
            t.lossyScale()};
}

int LayerOf(const GameObject* go) {
    return static_cast<unsigned>(go->layer) < static_cast<unsigned>(kLayerCount) ? go->layer : 0;
}

/// Shortest turn from angle `from` to `to`, in radians.
/// Largest turn a dynamic body makes within one step; Box2D caps a step's rotation at a
/// quarter turn, so larger ones are placed instead.
constexpr float kMaxStepTurn = 0.25f * kPi;

float AngleDelta(float from, float to) {
    float d = std::remainder(to - from, 2.0f * kPi);
    return std::isfinite(d) ? d : 0.0f;
}

/// Box2D keeps a fixture's broad-phase proxies to itself. Naming the member through a class
/// derived from the fixture is the way the language allows to reach it on any fixture.
struct FixtureProxies : b2Fixture {
    static b2FixtureProxy* Of(b2Fixture* f) { return f->*(&FixtureProxies::m_proxies); }
};

/// Tells the broad-phase tree where a body's fixtures are about to be teleported to, with the
/// move as their predicted motion, before b2Body::SetTransform places them.
///
/// SetTransform updates the tree as for a body standing still: a body teleported a little every
/// step (one carried by its transform) leaves its tree box every step or two, and each time the
/// box is re-inserted and the world searched again for new pairs around it. Given the move, the
/// tree stretches the box ahead of the body as it does for bodies moving under the solver, and
/// the following SetTransform finds the fixtures inside it. Only which fixture pairs Box2D keeps
/// (untouching) contacts for changes; the shapes are the same, so contacts begin and end on the
/// same steps.
void PredictTeleport(b2World& world, b2Body* b, b2Vec2 to, float angle) {
    b2Vec2 d = to - b->GetPosition();
    // A jump (a respawn) is not a motion worth predicting.
    constexpr float kMaxMove = 1.0f;
    if ((d.x == 0 && d.y == 0) || std::fabs(d.x) > kMaxMove || std::fabs(d.y) > kMaxMove) return;
    // SetTransform keeps a stretched box only while it stays within b2_aabbMultiplier times the
    // standard margin of the body's box, so the lead is capped there; a body moving faster than
    // that per step still leaves its box only every few steps instead of every one.
    constexpr float kMaxLead = b2_aabbExtension;
    d.x = std::clamp(d.x, -kMaxLead, kMaxLead);
    d.y = std::clamp(d.y, -kMaxLead, kMaxLead);
    b2BroadPhase& tree = const_cast<b2ContactManager&>(world.GetContactManager()).m_broadPhase;
    b2Transform xf(to, b2Rot(angle));
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        b2FixtureProxy* proxies = FixtureProxies::Of(f);
        for (int i = 0; i < f->GetShape()->GetChildCount(); ++i) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, xf, i);
            tree.MoveProxy(proxies[i].proxyId, box, d);
        }
    }
}

/// Empties a body record for the next body to take its slot; its lists keep their room, so
/// bodies that come and go (missiles) allocate nothing.
void ClearKeepingRoom(BodyRecord& r) {
    std::vector<int> colliders = std::move(r.colliders);
    std::vector<NearStatic> staticNear = std::move(r.staticNear);
    colliders.clear();
    staticNear.clear();
    r = BodyRecord{};
    r.colliders = std::move(colliders);
    r.staticNear = std::move(staticNear);
}

}  // namespace

/// Records contact begins and ends during the step; nothing else may happen in there.
class ContactRecorder final : public b2ContactListener {
public:
    explicit ContactRecorder(WorldState& state) : m_state(state) {}
    void BeginContact(b2Contact* contact) override { m_state.RecordContact(contact, true); }
    void EndContact(b2Contact* contact) override { m_state.RecordContact(contact, false); }

private:
    WorldState& m_state;
};

/// Filters fixture pairs by the layer collision matrix (the objects' layers, 0..31).
class LayerFilter final : public b2ContactFilter {
public:
    explicit LayerFilter(WorldState& state) : m_state(state) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        return m_state.LayersCollide(m_state.layerOfFixture(a), m_state.layerOfFixture(b));
    }

private:
    WorldState& m_state;
};

WorldState* Current() {
    return g_state;
}

float YawOf(Quat q) {
    Vec3 f = q * Vec3::forward();
    if (f.x * f.x + f.z * f.z > 1e-8f) return std::atan2(f.x, f.z) * kRad2Deg;
    // Facing straight up or down: the right axis still carries the heading.
    Vec3 r = q * Vec3::right();
    return std::atan2(-r.z, r.x) * kRad2Deg;
}

bool FrameOf(const Transform& t, Frame& out, Quat* headingOf) {
    Vec3 p = t.position();
    Quat q = t.rotation();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(q.x) ||
        !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // The heading is a function of the rotation alone: the very same rotation (bit for bit)
    // has the heading `out` already holds.
    if (headingOf && std::memcmp(headingOf, &q, sizeof q) == 0) {
        out.position = p;
        return true;
    }
    float yaw = YawOf(q);
    out = {p, yaw, Quat::AngleAxis(-yaw, Vec3::up())};
    if (headingOf) *headingOf = q;
    return true;
}

// --- World lifecycle -------------------------------------------------------------------------

WorldState::WorldState()
    : m_recorder(std::make_unique<ContactRecorder>(*this)),
      m_filter(std::make_unique<LayerFilter>(*this)) {
    std::fill(std::begin(m_layerMatrix), std::end(m_layerMatrix), ~0u);
    m_pairs.reserve(128);
    m_events.reserve(256);
    m_messages.reserve(256);
    m_pendingExits.reserve(64);
    m_colliderScratch.reserve(16);
    m_writtenSlots.reserve(256);
    m_writtenColliders.reserve(16);
    m_intScratch.reserve(16);
    m_keyScratch.reserve(16);
    Reset(true);
}

WorldState::~WorldState() {
    Reset(false);
}

void WorldState::Reset(bool recreate) {
    // Components keep no handle into the world that is going away, and no transform is watched
    // for it any more.
    for (ColliderRecord& r : m_colliders) {
        if (!r.collider) continue;
        r.collider->m_slot = -1;
        if (r.body < 0) r.transform->UntrackWrites();
    }
    for (BodyRecord& r : m_bodies)
        if (r.rigidbody) r.rigidbody->m_slot = -1;
    m_colliders.clear();
    m_freeColliders.clear();
    m_bodies.clear();
    m_usedBodies = 0;
    m_freeBodies.clear();
    m_bodyCount = 0;
    m_colliderCount = 0;
    m_pairs.clear();
    m_events.clear();
    m_messages.clear();
    m_pendingExits.clear();
    m_writtenSlots.clear();
    m_writtenAll = false;
    m_queryTable.clear();
    m_static = nullptr;
    m_world.reset();
    if (!recreate) return;
    m_world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
    m_world->SetContactListener(m_recorder.get());
    m_world->SetContactFilter(m_filter.get());
    // Nothing here is fast enough to pass through a collider within one step (missiles travel
    // by their transforms), so the time-of-impact pass would only cost time.
    m_world->SetContinuousPhysics(false);
    b2BodyDef def;  // static, at the origin: static fixtures are placed in world coordinates
    m_static = m_world->CreateBody(&def);
    // More bodies than a match has at once (tanks, missiles in flight, pickups), each with room
    // for its colliders and the statics near it, so that no launch grows a list mid-match.
    m_bodies.resize(kPremadeBodies);
    for (BodyRecord& r : m_bodies)
        PrepareRecord(r);
    m_freeBodies.reserve(m_bodies.capacity());
}

void WorldState::PrepareRecord(BodyRecord& r) {
    r.colliders.reserve(4);  // a missile's three at once, kept for the slot
    r.staticNear.reserve(64);
}

void WorldState::Adopt(Scene& scene) {
    // Only called between frames (world creation, scene loaded), when every object in the scene
    // is live: objects of an unfinished build are never here.
    const auto& objects = scene.objects();
    std::vector<Rigidbody*> bodies;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < objects.size(); ++i) {
            GameObject* go = objects[i].get();
            if (!go || go->IsDestroying() || !go->activeInHierarchy()) continue;
            if (pass == 0) {
                bodies.clear();
                go->GetComponents(bodies);
                for (Rigidbody* rb : bodies)
                    if (rb->isActiveAndEnabled()) RegisterBody(*rb);
            } else {
                m_colliderScratch.clear();
                go->GetComponents(m_colliderScratch);
                for (size_t k = 0; k < m_colliderScratch.size(); ++k)
                    if (m_colliderScratch[k]->isActiveAndEnabled())
                        RegisterCollider(*m_colliderScratch[k]);
            }
        }
    }
}

// --- Bodies ----------------------------------------------------------------------------------

b2Body* WorldState::BodyOf(const Rigidbody& rb) const {
    return rb.m_slot >= 0 ? m_bodies[static_cast<size_t>(rb.m_slot)].body : nullptr;
}

BodyRecord* WorldState::RecordOf(const Rigidbody& rb) {
    return rb.m_slot >= 0 ? &m_bodies[static_cast<size_t>(rb.m_slot)] : nullptr;
}

void WorldState::RegisterBody(Rigidbody& rb) {
    if (rb.m_slot >= 0 || !rb.transform()) return;
    int slot;
    if (!m_freeBodies.empty()) {
        slot = m_freeBodies.back();
        m_freeBodies.pop_back();
    } else {
        if (m_usedBodies == m_bodies.size()) {
            PrepareRecord(m_bodies.emplace_back());
            // The free list never holds more than every slot: with room for them all, freeing
            // a body allocates nothing.
            m_freeBodies.reserve(m_bodies.capacity());
        }
        slot = static_cast<int>(m_usedBodies++);
    }
    Transform* t = rb.transform();
    Frame f;
    if (!FrameOf(*t, f)) f = Frame{};
    b2BodyDef def;
    def.type = rb.m_isKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.position.Set(f.position.x, f.position.z);
    def.angle = -f.yawDeg * kDeg2Rad;
    def.linearDamping = rb.m_drag;
    def.angularDamping = rb.m_angularDrag;
    def.fixedRotation = (rb.m_constraints & kFreezeRotationY) != 0;
    def.userData.pointer = static_cast<uintptr_t>(slot);

    BodyRecord& r = m_bodies[static_cast<size_t>(slot)];
    ClearKeepingRoom(r);
    r.rigidbody = &rb;
    r.transform = t;
    r.body = m_world->CreateBody(&def);
    r.stamp = t->changeStamp();
    r.synced = PoseOf(r.body);
    r.frozenAxes = rb.m_constraints & (kFreezePositionX | kFreezePositionZ);
    rb.m_slot = slot;
    ++m_bodyCount;
    RefreshMass(slot);

    // Colliders below that now belong to this body move over (those nearer another body stay).
    m_colliderScratch.clear();
    rb.gameObject()->GetComponentsInChildren<Collider>(m_colliderScratch);
    for (Collider* c : m_colliderScratch) {
        if (c->m_slot < 0) continue;
        const ColliderRecord& cr = m_colliders[static_cast<size_t>(c->m_slot)];
        if (cr.body == slot || ResolveBody(*cr.transform) != slot) continue;
        Detach(c->m_slot);
        Attach(c->m_slot, slot);
    }
}

void WorldState::UnregisterBody(Rigidbody& rb) {
    int slot = rb.m_slot;
    if (slot < 0) return;
    rb.m_slot = -1;  // no longer found by ResolveBody
    // Its colliders go to the next body up the hierarchy, or become static.
    m_intScratch = m_bodies[static_cast<size_t>(slot)].colliders;
    for (int cs : m_intScratch) {
        int next = ResolveBody(*m_colliders[static_cast<size_t>(cs)].transform);
        Detach(cs);
        Attach(cs, next);
    }
    BodyRecord& r = m_bodies[static_cast<size_t>(slot)];
    ForgetContacts(r.body, nullptr);
    m_world->DestroyBody(r.body);
    ClearKeepingRoom(r);
    m_freeBodies.push_back(slot);
    --m_bodyCount;
}

void WorldState::ApplyBodySettings(Rigidbody& rb) {
    BodyRecord* r = RecordOf(rb);
    if (!r) return;
    b2Body* b = r->body;
    b2BodyType type = rb.m_isKinematic ? b2_kinematicBody : b2_dynamicBody;
    if (b->GetType() != type) {
        // Box2D drops the body's contacts without telling the listener.
        ForgetContacts(b, nullptr);
        b->SetType(type);
        b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        b->SetAngularVelocity(0.0f);
        r->kinematicMove = false;
        r->steeredTurn = false;
    }
    b->SetLinearDamping(rb.m_drag);
    b->SetAngularDamping(rb.m_angularDrag);
    bool fixed = (rb.m_constraints & kFreezeRotationY) != 0;
    if (b->IsFixedRotation() != fixed) b->SetFixedRotation(fixed);
    r->frozenAxes = rb.m_constraints & (kFreezePositionX | kFreezePositionZ);
    RefreshMass(rb.m_slot);
    b->SetAwake(true);
}

void WorldState::RefreshMass(int body) {
    BodyRecord& r = m_bodies[static_cast<size_t>(body)];
    b2Body* b = r.body;
    if (b->GetType() != b2_dynamicBody) return;
    // Box2D spreads unit density over the solid footprints; scale that to the requested mass.
    bool hasArea = false;
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        if (f->GetDensity() > 0.0f) hasArea = true;
    b->ResetMassData();
    b2MassData md;
    b->GetMassData(&md);
    float mass = r.rigidbody->m_mass;
    if (hasArea && md.mass > 0.0f) {
        float k = mass / md.mass;
        md.mass = mass;
        md.I *= k;
    } else {
        // No solid footprint: a unit disc at the origin.
        md.mass = mass;
        md.center.SetZero();
        md.I = 0.5f * mass;
    }
    b->SetMassData(&md);
}

// --- Colliders -------------------------------------------------------------------------------

int WorldState::ResolveBody(const Transform& t) const {
    for (const Transform* x = &t; x; x = x->parent()) {
        // Most objects on the way carry no Rigidbody at all.
        const Rigidbody* first = x->gameObject()->GetComponent<Rigidbody>();
        if (!first) continue;
        if (first->m_slot >= 0) return first->m_slot;
        const auto& comps = x->gameObject()->components();
        for (size_t i = 0; i < comps.size(); ++i)
            if (auto* rb = dynamic_cast<const Rigidbody*>(comps[i].get()); rb && rb->m_slot >= 0)
                return rb->m_slot;
    }
    return -1;
}

Frame WorldState::FrameOfBody(int body) {
    Frame f;
    if (body >= 0 && !FrameOfRecord(m_bodies[static_cast<size_t>(body)], f)) f = Frame{};
    return f;
}

bool WorldState::FrameOfRecord(BodyRecord& r, Frame& out) {
    const uint32_t stamp = r.transform->changeStamp();
    if (!r.frameKnown || r.frameStamp != stamp) {
        // A frame measured before gives its heading to the same rotation.
        r.frameFinite = FrameOf(*r.transform, r.frame, &r.frameRotation);
        r.frameStamp = stamp;
        r.frameKnown = true;
    }
    out = r.frame;
    return r.frameFinite;
}

Rigidbody* WorldState::AttachedRigidbody(const Collider& c) const {
    if (c.m_slot < 0) return nullptr;
    int body = m_colliders[static_cast<size_t>(c.m_slot)].body;
    return body >= 0 ? m_bodies[static_cast<size_t>(body)].rigidbody : nullptr;
}

int WorldState::layerOfFixture(b2Fixture* f) const {
    return m_colliders[static_cast<size_t>(f->GetUserData().pointer)].layer;
}

void WorldState::RegisterCollider(Collider& c) {
    if (c.m_slot >= 0 || !c.transform()) return;
    int slot;
    if (!m_freeColliders.empty()) {
        slot = m_freeColliders.back();
        m_freeColliders.pop_back();
    } else {
        slot = static_cast<int>(m_colliders.size());
        m_colliders.emplace_back();
        m_queryTable.emplace_back();
        m_freeColliders.reserve(m_colliders.capacity());  // see RegisterBody
    }
    ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
    r = ColliderRecord{};
    r.collider = &c;
    r.transform = c.transform();
    r.gameObject = c.gameObject();
    r.layer = LayerOf(r.gameObject);
    QueryEntry& q = m_queryTable[static_cast<size_t>(slot)];
    q = QueryEntry{};
    q.collider = &c;
    r.stamp = r.transform->changeStamp();
    c.m_slot = slot;
    ++m_colliderCount;
    Attach(slot, ResolveBody(*r.transform));
}

void WorldState::UnregisterCollider(Collider& c) {
    int slot = c.m_slot;
    if (slot < 0) return;
    EndPairsOf(slot);
    Detach(slot);
    m_colliders[static_cast<size_t>(slot)] = ColliderRecord{};
    m_queryTable[static_cast<size_t>(slot)] = QueryEntry{};
    m_freeColliders.push_back(slot);
    c.m_slot = -1;
    --m_colliderCount;
}

void WorldState::RebuildCollider(Collider& c) {
    if (c.m_slot < 0) return;
    int body = m_colliders[static_cast<size_t>(c.m_slot)].body;
    Detach(c.m_slot);
    Attach(c.m_slot, body);
}

void WorldState::Attach(int slot, int body) {
    ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
    Frame frame = FrameOfBody(body);
    r.body = body;
    r.key = KeyOf(*r.transform, frame);
    Footprint pieces[kMaxFixtures];
    int n = BuildFootprints(*r.collider, frame, pieces);
    b2Body* b = body >= 0 ? m_bodies[static_cast<size_t>(body)].body : m_static;
    const Collider& c = *r.collider;
    for (int i = 0; i < n; ++i) {
        // The one way into Box2D's shapes: a piece it would assert on is rebuilt first.
        Footprint& fp = pieces[i];
        MakeBox2DSafe(fp);
        b2CircleShape circle;
        b2PolygonShape polygon;
        b2FixtureDef def;
        if (fp.kind == Footprint::kCircle) {
            circle.m_p.Set(fp.centre.x, fp.centre.y);
            circle.m_radius = fp.radius;
            def.shape = &circle;
        } else {
            b2Vec2 v[b2_maxPolygonVertices];
            for (int k = 0; k < fp.count; ++k)
                v[k].Set(fp.vertices[k].x, fp.vertices[k].y);
            polygon.Set(v, fp.count);
            def.shape = &polygon;
        }
        // Triggers add no mass, nor do pieces too small for their distance from the body's
        // origin: only solid footprints shape the body's inertia.
        def.density = c.isTrigger() || (body >= 0 && !CarriesMass(fp)) ? 0.0f : 1.0f;
        def.isSensor = c.isTrigger();
        def.friction = c.friction();
        def.restitution = c.bounciness();
        def.userData.pointer = static_cast<uintptr_t>(slot);
        r.fixtures[i] = b->CreateFixture(&def);
    }
    r.fixtureCount = n;
    QueryEntry& q = m_queryTable[static_cast<size_t>(slot)];
    q.isStatic = body < 0;
    if (q.isStatic) {
        // Box2D placed the fixtures' boxes when it made them, and a static one never moves.
        b2AABB box;
        box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
        box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
        for (int i = 0; i < n; ++i)
            box.Combine(r.fixtures[i]->GetAABB(0));
        q.lower = {box.lowerBound.x, box.lowerBound.y};
        q.upper = {box.upperBound.x, box.upperBound.y};
        q.layer = LayerOf(r.gameObject);
    }
    if (body < 0 && n > 0) ++m_staticGeneration;
    if (body >= 0) {
        m_bodies[static_cast<size_t>(body)].colliders.push_back(slot);
        RefreshMass(body);
    } else {
        // Static colliders are checked only when their transforms report a write.
        r.transform->TrackWrites();
    }
}

void WorldState::Detach(int slot) {
    ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
    b2Body* b = r.body >= 0 ? m_bodies[static_cast<size_t>(r.body)].body : m_static;
    for (int i = 0; i < r.fixtureCount; ++i) {
        ForgetContacts(b, r.fixtures[i]);
        b->DestroyFixture(r.fixtures[i]);
        r.fixtures[i] = nullptr;
    }
    if (r.body < 0 && r.fixtureCount > 0) ++m_staticGeneration;
    r.fixtureCount = 0;
    if (r.body >= 0) {
        auto& list = m_bodies[static_cast<size_t>(r.body)].colliders;
        list.erase(std::remove(list.begin(), list.end(), slot), list.end());
        RefreshMass(r.body);
    } else {
        r.transform->UntrackWrites();
    }
}

void WorldState::ForgetContacts(b2Body* body, const b2Fixture* fixture) {
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (!c->IsTouching()) continue;
        b2Fixture* a = c->GetFixtureA();
        b2Fixture* b = c->GetFixtureB();
        if (fixture && a != fixture && b != fixture) continue;
        uint64_t key = PairKey(static_cast<int>(a->GetUserData().pointer),
                               static_cast<int>(b->GetUserData().pointer));
        if (Pair* p = FindPair(key); p && p->count > 0) --p->count;
    }
}

void WorldState::RefilterCollider(int slot) {
    ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
    for (int i = 0; i < r.fixtureCount; ++i)
        r.fixtures[i]->Refilter();
}

void WorldState::SetLayersCollide(int a, int b, bool collide) {
    if (collide) {
        m_layerMatrix[a] |= 1u << b;
        m_layerMatrix[b] |= 1u << a;
    } else {
        m_layerMatrix[a] &= ~(1u << b);
        m_layerMatrix[b] &= ~(1u << a);
    }
    // Touching pairs that are now ignored end at the next step; newly allowed ones begin.
    for (size_t i = 0; i < m_colliders.size(); ++i) {
        const ColliderRecord& r = m_colliders[i];
        if (r.collider && (r.layer == a || r.layer == b)) RefilterCollider(static_cast<int>(i));
    }
}

// --- The step --------------------------------------------------------------------------------

void WorldState::Sync(float dt) {
    SyncBodies(dt);
    SyncColliders();
}

void WorldState::SyncBodies(float dt) {
    for (BodyRecord& r : UsedBodies()) {
        if (!r.rigidbody) continue;
        b2Body* b = r.body;
        // A transform written since the last step teleports the body; its velocity is kept.
        uint32_t stamp = r.transform->changeStamp();
        r.stampDelta = stamp - r.stamp;
        if (r.stampDelta != 0) {
            r.stamp = stamp;
            Frame f;
            if (FrameOfRecord(r, f)) {
                b2Vec2 to(f.position.x, f.position.z);
                float angle = -f.yawDeg * kDeg2Rad;
                PredictTeleport(*m_world, b, to, angle);
                b->SetTransform(to, angle);
                b->SetAwake(true);
                r.synced = PoseOf(b);
            }
        }
        // Box2D's fixed rotation only stops torques; a set angular velocity would still turn it.
        if (b->IsFixedRotation()) b->SetAngularVelocity(0.0f);
        // MovePosition / MoveRotation: a kinematic body travels there during the step, a dynamic
        // one is placed there. Without a step length (SyncTransforms) they wait for the step.
        if ((r.movePending || r.rotatePending) && dt > 0) {
            PlanePose now = PoseOf(b);
            PlanePose to = now;
            if (r.movePending) {
                to.x = r.movePosition.x;
                to.y = r.movePosition.z;
            }
            if (r.rotatePending) to.angle = now.angle + AngleDelta(now.angle, r.moveAngle);
            const float turn = to.angle - now.angle;
            if (b->GetType() == b2_kinematicBody) {
                b->SetLinearVelocity(b2Vec2((to.x - now.x) / dt, (to.y - now.y) / dt));
                b->SetAngularVelocity(turn / dt);
                r.kinematicMove = true;
            } else if (!r.movePending && b->IsFixedRotation() && std::fabs(turn) < kMaxStepTurn) {
                // A steered heading only: the body turns during the step, which spares the
                // broadphase a teleport. Contacts cannot turn a fixed-rotation body, so it ends
                // the step exactly at the angle asked for (the damping is made up in advance).
                b->SetAngularVelocity(turn / dt * (1.0f + dt * b->GetAngularDamping()));
                r.steeredTurn = true;
            } else {
                b->SetTransform(b2Vec2(to.x, to.y), to.angle);
            }
            b->SetAwake(true);
            r.movePending = false;
            r.rotatePending = false;
        }
        uint8_t frozen = r.frozenAxes;
        if (frozen) {
            b2Vec2 v = b->GetLinearVelocity();
            if (frozen & kFreezePositionX) v.x = 0;
            if (frozen & kFreezePositionZ) v.y = 0;
            b->SetLinearVelocity(v);
            r.frozen = PoseOf(b);
        }
    }
}

void WorldState::SyncColliders() {
    // The colliders of bodies are checked every step (their bodies move); static ones only when
    // their transforms report a write. In slot order, as a scan of every collider would go.
    std::vector<int>& slots = m_syncScratch;
    slots.clear();
    if (CollectWrittenStatics(slots)) {
        slots.clear();
        for (size_t i = 0; i < m_colliders.size(); ++i)
            if (m_colliders[i].collider) slots.push_back(static_cast<int>(i));
    } else {
        // Only those with something to do: a write since the last sync, or a new layer.
        for (const BodyRecord& b : UsedBodies()) {
            if (!b.rigidbody) continue;
            for (int slot : b.colliders) {
                const ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
                // A collider on the body's own transform has the stamp the body was just
                // synced to.
                uint32_t stamp = r.transform == b.transform ? b.stamp : r.transform->changeStamp();
                if (stamp != r.stamp || LayerOf(r.gameObject) != r.layer) slots.push_back(slot);
            }
        }
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    }
    for (int slot : slots) {
        ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
        if (!r.collider) continue;
        int layer = LayerOf(r.gameObject);
        if (layer != r.layer) {
            r.layer = layer;
            RefilterCollider(slot);
        }
        SyncCollider(slot);
    }
}

bool WorldState::CollectWrittenStatics(std::vector<int>& slots) {
    TakeStaticWrites();
    slots.insert(slots.end(), m_writtenSlots.begin(), m_writtenSlots.end());
    m_writtenSlots.clear();
    const bool all = m_writtenAll;
    m_writtenAll = false;
    return all;
}

void WorldState::TakeStaticWrites() {
    m_writtenScratch.clear();
    Transform::TakeWrites(m_writtenScratch);
    for (Transform* t : m_writtenScratch) {
        // A container of static colliders was written (or re-parented): any below may have moved.
        if (t->tracksDescendants()) m_writtenAll = true;
        m_writtenColliders.clear();
        t->gameObject()->GetComponents(m_writtenColliders);
        for (const Collider* c : m_writtenColliders) {
            if (c->m_slot < 0) continue;
            m_writtenSlots.push_back(c->m_slot);
            QueryEntry& q = m_queryTable[static_cast<size_t>(c->m_slot)];
            if (q.isStatic)
                q.layer = LayerOf(m_colliders[static_cast<size_t>(c->m_slot)].gameObject);
        }
    }
}

void WorldState::SyncCollider(int slot) {
    ColliderRecord& r = m_colliders[static_cast<size_t>(slot)];
    uint32_t stamp = r.transform->changeStamp();
    if (stamp == r.stamp) return;
    uint32_t delta = stamp - r.stamp;
    r.stamp = stamp;
    // Moved exactly as much as its body's transform: nothing in between was written, so it
    // still belongs to that body (a re-parent writes the collider's own transform).
    bool withBody = r.body >= 0 && delta == m_bodies[static_cast<size_t>(r.body)].stampDelta;
    int body = withBody ? r.body : ResolveBody(*r.transform);
    if (body == r.body && Near(KeyOf(*r.transform, FrameOfBody(body)), r.key)) return;
    Detach(slot);
    Attach(slot, body);
}

void WorldState::Step(float dt) {
    ++m_step;
    m_recording = true;
    m_world->Step(dt, kVelocityIterations, kPositionIterations);
    m_recording = false;
    ApplyEvents();
    FindKinematicOverlaps();
}

void WorldState::WriteBack() {
    for (BodyRecord& r : UsedBodies()) {
        if (!r.rigidbody) continue;
        b2Body* b = r.body;
        if (r.steeredTurn) {
            b->SetAngularVelocity(0.0f);
            r.steeredTurn = false;
        }
        if (r.kinematicMove) {
            // A kinematic move lasts one step.
            b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            b->SetAngularVelocity(0.0f);
            r.kinematicMove = false;
        }
        uint8_t frozen = r.frozenAxes;
        if (frozen) {
            PlanePose p = PoseOf(b);
            bool moved = false;
            if ((frozen & kFreezePositionX) && p.x != r.frozen.x) {
                p.x = r.frozen.x;
                moved = true;
            }
            if ((frozen & kFreezePositionZ) && p.y != r.frozen.y) {
                p.y = r.frozen.y;
                moved = true;
            }
            if (moved) b->SetTransform(b2Vec2(p.x, p.y), p.angle);
        }
        PlanePose p = PoseOf(b);
        if (p == r.synced && !r.writeHeight) continue;
        Transform* t = r.transform;
        Vec3 now = t->position();
        Vec3 to{p.x, r.writeHeight ? r.movePosition.y : now.y, p.y};
        r.writeHeight = false;
        if (p.angle != r.synced.angle) {
            // Turn about world y by what the body turned; any tilt of the object stays.
            float turnDeg = -(p.angle - r.synced.angle) * kRad2Deg;
            Quat q = (Quat::AngleAxis(turnDeg, Vec3::up()) * t->rotation()).normalized();
            t->SetPositionAndRotation(to, q);
        } else {
            t->SetPosition(to);
        }
        r.synced = p;
        // These writes are the body's own: the next sync must not take them for teleports.
        // Its colliders sit on its transform or below it, with nothing written in between
        // since the sync left every stamp current: they moved on by as much as the body's.
        const uint32_t before = r.stamp;
        r.stamp = t->changeStamp();
        const uint32_t moved = r.stamp - before;
        for (int cs : r.colliders) {
            ColliderRecord& cr = m_colliders[static_cast<size_t>(cs)];
            cr.stamp += moved;
            VORX_ASSERT(cr.stamp == cr.transform->changeStamp());
        }
    }
}

}  // namespace physics_internal

// --- PhysicsWorld ----------------------------------------------------------------------------

using physics_internal::g_state;
using physics_internal::g_world;

PhysicsWorld::PhysicsWorld() : m_state(std::make_unique<physics_internal::WorldState>()) {
    VORX_ASSERT(!g_world && "only one PhysicsWorld may exist at a time");
    g_world = this;
    g_state = m_state.get();
    if (Engine::HasCurrent()) m_state->Adopt(Engine::Current().scene());
}

PhysicsWorld::~PhysicsWorld() {
    if (Engine::HasCurrent()) Engine::Current().RemoveSystem(this);
    m_state->Reset(false);
    if (g_world == this) {
        g_world = nullptr;
        g_state = nullptr;
    }
}

void PhysicsWorld::FixedStep(float dt) {
    if (!(dt > 0)) return;
    m_state->Sync(dt);
    m_state->Step(dt);
    m_state->WriteBack();
    m_state->Dispatch();
}

void PhysicsWorld::SceneUnloading() {
    m_state->Reset(true);
}

void PhysicsWorld::SceneLoaded(Scene& scene) {
    m_state->Adopt(scene);
}

int PhysicsWorld::rigidbodyCount() const {
    return m_state->bodyCount();
}
int PhysicsWorld::colliderCount() const {
    return m_state->colliderCount();
}
int PhysicsWorld::touchingPairCount() const {
    return m_state->touchingPairCount();
}

PhysicsWorld* Physics::world() {
    return g_world;
}

}  // namespace vorx

// Box2D times every step, and every island in it, for a profile we never read; each of those
// timers reads the wall clock, which with a dozen tanks costs a sixth of the whole step. These
// definitions take the place of the library's own (the program's symbols come first when the
// library is loaded; in a static link the library's timer is then never pulled in), so the
// profile reads zero.
b2Timer::b2Timer() = default;
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const {
    return 0.0f;
}
