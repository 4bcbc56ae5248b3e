// Contacts: what Box2D reported during the step becomes collider pairs, and pairs become
// Enter / Stay / Exit messages sent after the step.

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_state.h"

namespace vorx::physics_internal {
namespace {

int SlotOf(b2Fixture* f) {
    return static_cast<int>(f->GetUserData().pointer);
}

/// Geometry of a touching solid contact, in pair order (see ContactSnapshot).
ContactSnapshot SnapshotOf(b2Contact* c) {
    ContactSnapshot s;
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    // Box2D's A may be the pair's higher slot: then normal and velocity turn around.
    float sign = SlotOf(fa) < SlotOf(fb) ? 1.0f : -1.0f;
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    s.count = std::min(c->GetManifold()->pointCount, 2);
    for (int k = 0; k < s.count; ++k) {
        s.points[k] = {wm.points[k].x, wm.points[k].y};
        s.separations[k] = wm.separations[k];
    }
    s.normal = Vec2{wm.normal.x, wm.normal.y} * sign;
    b2Vec2 at = s.count > 0 ? wm.points[0] : fa->GetBody()->GetWorldCenter();
    b2Vec2 rv = fb->GetBody()->GetLinearVelocityFromWorldPoint(at) -
                fa->GetBody()->GetLinearVelocityFromWorldPoint(at);
    s.relativeVelocity = Vec2{rv.x, rv.y} * sign;
    return s;
}

/// Margin of the box around a kinematic body's footprint within which static fixtures are
/// gathered: a trigger volume carried at walking speed gathers them again every few dozen steps.
constexpr float kNearMargin = 2.0f;
/// Box2D calls two shapes overlapping a little before they touch (10 epsilon); footprint boxes
/// farther apart than this cannot overlap.
constexpr float kOverlapSlack = 1e-4f;

/// Static fixtures whose tree box touches the query box.
class GatherStatics final : public b2QueryCallback {
public:
    GatherStatics(b2Body* staticBody, std::vector<NearStatic>& out)
        : m_static(staticBody), m_out(out) {}
    bool ReportFixture(b2Fixture* f) override {
        if (f->GetBody() == m_static) m_out.emplace_back().fixture = f;
        return true;
    }

private:
    b2Body* m_static;
    std::vector<NearStatic>& m_out;
};

/// The core box (without Box2D's skin) of a polygon fixture whose corners sit within
/// kCornerSlack of that box's corners: an upright box, the common footprint of a building and of
/// a volume carried along without turning.
constexpr float kCornerSlack = 1e-4f;
bool UprightBoxOf(const b2Fixture* f, b2AABB& out) {
    if (f->GetType() != b2Shape::e_polygon) return false;
    const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
    if (poly->m_count != 4) return false;
    const b2Transform& xf = f->GetBody()->GetTransform();
    b2Vec2 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = b2Mul(xf, poly->m_vertices[i]);
    out.lowerBound = b2Min(b2Min(v[0], v[1]), b2Min(v[2], v[3]));
    out.upperBound = b2Max(b2Max(v[0], v[1]), b2Max(v[2], v[3]));
    auto near = [](float a, float b) { return std::fabs(a - b) <= kCornerSlack; };
    for (const b2Vec2& p : v)
        if (!(near(p.x, out.lowerBound.x) || near(p.x, out.upperBound.x)) ||
            !(near(p.y, out.lowerBound.y) || near(p.y, out.upperBound.y)))
            return false;
    return true;
}

/// True when two upright boxes with these core boxes certainly overlap: the core boxes share
/// more than the corner slack on both axes (each polygon covers its core box shrunk by the
/// slack). Anything else is left to Box2D's distance test.
bool CoresOverlap(const b2AABB& ba, const b2AABB& bb) {
    constexpr float kDepth = 4 * kCornerSlack;
    return std::min(ba.upperBound.x, bb.upperBound.x) - std::max(ba.lowerBound.x, bb.lowerBound.x) >
               kDepth &&
           std::min(ba.upperBound.y, bb.upperBound.y) - std::max(ba.lowerBound.y, bb.lowerBound.y) >
               kDepth;
}

b2AABB BoxOf(Vec2 lower, Vec2 upper) {
    b2AABB box;
    box.lowerBound.Set(lower.x, lower.y);
    box.upperBound.Set(upper.x, upper.y);
    return box;
}

/// A kinematic fixture as the overlap tests read it; its upright core box is worked out at the
/// first pair that gets that far, once per step.
struct KinematicPiece {
    b2Fixture* fixture;
    const b2AABB& box;
    bool sensor;
    int8_t upright = -1;  // -1: not worked out yet
    b2AABB core;

    explicit KinematicPiece(b2Fixture* f) : fixture(f), box(f->GetAABB(0)), sensor(f->IsSensor()) {}
    bool Upright() {
        if (upright < 0) upright = UprightBoxOf(fixture, core) ? 1 : 0;
        return upright == 1;
    }
};

bool BoxesApart(const b2AABB& a, const b2AABB& b) {
    return a.lowerBound.x - b.upperBound.x > kOverlapSlack ||
           b.lowerBound.x - a.upperBound.x > kOverlapSlack ||
           a.lowerBound.y - b.upperBound.y > kOverlapSlack ||
           b.lowerBound.y - a.upperBound.y > kOverlapSlack;
}

/// True when a component of `go` overrides the hook `bit` (HookBits).
bool Listens(const GameObject* go, uint8_t bit) {
    for (const auto& c : go->components())
        if (c->hookMask() & bit) return true;
    return false;
}

void Send(GameObject* go, MessageKind kind, Collider& other) {
    // Index loop: a callback may add components.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        switch (kind) {
            case MessageKind::Enter:
                c->OnTriggerEnter(other);
                break;
            case MessageKind::Stay:
                if (c->hookMask() & kHookTriggerStay) c->OnTriggerStay(other);
                break;
            case MessageKind::Exit:
                c->OnTriggerExit(other);
                break;
        }
    }
}

void Send(GameObject* go, MessageKind kind, const Collision& collision) {
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        switch (kind) {
            case MessageKind::Enter:
                c->OnCollisionEnter(collision);
                break;
            case MessageKind::Stay:
                if (c->hookMask() & kHookCollisionStay) c->OnCollisionStay(collision);
                break;
            case MessageKind::Exit:
                c->OnCollisionExit(collision);
                break;
        }
    }
}

}  // namespace

// --- Recording during the step ---------------------------------------------------------------

void WorldState::RecordContact(b2Contact* contact, bool begin) {
    // Outside the step Box2D reports only what we destroy ourselves; ForgetContacts has already
    // taken those out of the pair counts.
    if (!m_recording) return;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    ContactEvent e;
    e.key = PairKey(SlotOf(fa), SlotOf(fb));
    e.begin = begin;
    e.sensor = fa->IsSensor() || fb->IsSensor();
    // Velocities here are from before the solver: what the impact was.
    if (begin && !e.sensor) e.snap = SnapshotOf(contact);
    m_events.push_back(e);
}

// --- Pairs -----------------------------------------------------------------------------------

Pair* WorldState::FindPair(uint64_t key) {
    auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != m_pairs.end() && it->key == key ? &*it : nullptr;
}

Pair& WorldState::FindOrAddPair(uint64_t key, bool trigger) {
    auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    if (it != m_pairs.end() && it->key == key) return *it;
    Pair p;
    p.key = key;
    p.colliders[0] = m_colliders[static_cast<size_t>(KeyLow(key))].collider;
    p.colliders[1] = m_colliders[static_cast<size_t>(KeyHigh(key))].collider;
    p.trigger = trigger;
    return *m_pairs.insert(it, std::move(p));
}

void WorldState::EndPairsOf(int slot) {
    // The collider leaves the world: each of its pairs ends, and says so at the next step.
    size_t w = 0;
    for (size_t r = 0; r < m_pairs.size(); ++r) {
        Pair& p = m_pairs[r];
        if (KeyLow(p.key) == slot || KeyHigh(p.key) == slot) {
            if (p.entered) m_pendingExits.push_back(MakeMessage(p, MessageKind::Exit));
            continue;
        }
        if (w != r) m_pairs[w] = std::move(m_pairs[r]);
        ++w;
    }
    m_pairs.resize(w);
}

void WorldState::ApplyEvents() {
    for (const ContactEvent& e : m_events) {
        if (e.begin) {
            Pair& p = FindOrAddPair(e.key, e.sensor);
            ++p.count;
            if (!p.entered && !p.hasSnap) {
                p.snap = e.snap;
                p.hasSnap = true;
            }
        } else if (Pair* p = FindPair(e.key); p && p->count > 0) {
            --p->count;
        }
    }
    m_events.clear();
}

void WorldState::GatherStaticNear(BodyRecord& r) {
    b2AABB box;
    bool any = false;
    for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) {
        const b2AABB& a = f->GetAABB(0);
        if (any) {
            box.Combine(a);
        } else {
            box = a;
            any = true;
        }
    }
    if (!any) return;
    if (r.nearGeneration == m_staticGeneration && box.lowerBound.x >= r.nearLower.x &&
        box.lowerBound.y >= r.nearLower.y && box.upperBound.x <= r.nearUpper.x &&
        box.upperBound.y <= r.nearUpper.y)
        return;
    // Every static fixture whose tree box meets the footprint's box now or while that stays
    // within the margin: the statics do not move, so this stays a superset of what a query
    // around the footprint would find.
    box.lowerBound -= b2Vec2(kNearMargin, kNearMargin);
    box.upperBound += b2Vec2(kNearMargin, kNearMargin);
    r.nearLower = {box.lowerBound.x, box.lowerBound.y};
    r.nearUpper = {box.upperBound.x, box.upperBound.y};
    r.nearGeneration = m_staticGeneration;
    r.staticNear.clear();
    GatherStatics gather(m_static, r.staticNear);
    m_world->QueryAABB(&gather, box);
    for (NearStatic& s : r.staticNear) {
        const b2AABB& a = s.fixture->GetAABB(0);
        s.lower = {a.lowerBound.x, a.lowerBound.y};
        s.upper = {a.upperBound.x, a.upperBound.y};
        s.sensor = s.fixture->IsSensor();
        b2AABB core;
        s.upright = UprightBoxOf(s.fixture, core);
        s.coreLower = {core.lowerBound.x, core.lowerBound.y};
        s.coreUpper = {core.upperBound.x, core.upperBound.y};
    }
}

void WorldState::FindKinematicOverlaps() {
    // Trigger overlaps of kinematic bodies with static and kinematic fixtures, which Box2D does
    // not look for (it pairs a fixture only with fixtures of dynamic bodies).
    m_keyScratch.clear();
    auto overlap = [this](b2Fixture* f, b2Fixture* other, bool surely) {
        if (surely || b2TestOverlap(f->GetShape(), 0, other->GetShape(), 0,
                                    f->GetBody()->GetTransform(), other->GetBody()->GetTransform()))
            m_keyScratch.push_back(PairKey(SlotOf(f), SlotOf(other)));
    };
    for (size_t i = 0; i < m_usedBodies; ++i) {
        BodyRecord& r = m_bodies[i];
        if (!r.rigidbody || r.body->GetType() != b2_kinematicBody) continue;
        GatherStaticNear(r);
        for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) {
            KinematicPiece piece(f);
            // The statics from their gathered copies: most are rejected by their boxes alone.
            for (const NearStatic& s : r.staticNear) {
                if (!piece.sensor && !s.sensor) continue;
                if (BoxesApart(piece.box, BoxOf(s.lower, s.upper))) continue;
                if (!LayersCollide(layerOfFixture(f), layerOfFixture(s.fixture))) continue;
                overlap(f, s.fixture,
                        piece.Upright() && s.upright &&
                            CoresOverlap(piece.core, BoxOf(s.coreLower, s.coreUpper)));
            }
            for (size_t k = 0; k < m_usedBodies; ++k) {
                const BodyRecord& o = m_bodies[k];
                if (k == i || !o.rigidbody || o.body->GetType() != b2_kinematicBody) continue;
                for (b2Fixture* g = o.body->GetFixtureList(); g; g = g->GetNext()) {
                    if (!piece.sensor && !g->IsSensor()) continue;
                    if (BoxesApart(piece.box, g->GetAABB(0))) continue;
                    if (!LayersCollide(layerOfFixture(f), layerOfFixture(g))) continue;
                    b2AABB core;
                    overlap(
                        f, g,
                        piece.Upright() && UprightBoxOf(g, core) && CoresOverlap(piece.core, core));
                }
            }
        }
    }
    for (uint64_t key : m_keyScratch)
        FindOrAddPair(key, true).manualStep = m_step;
}

Message WorldState::MakeMessage(const Pair& p, MessageKind kind) const {
    Message m;
    m.kind = kind;
    m.trigger = p.trigger;
    for (int i = 0; i < 2; ++i) {
        m.colliders[i] = p.colliders[i];
        int slot = i == 0 ? KeyLow(p.key) : KeyHigh(p.key);
        int body = m_colliders[static_cast<size_t>(slot)].body;
        m.rigidbodies[i] = body >= 0 ? m_bodies[static_cast<size_t>(body)].rigidbody : nullptr;
    }
    if (kind == MessageKind::Enter && p.hasSnap) m.snap = p.snap;
    if (kind == MessageKind::Stay && p.snapStep == m_step) m.snap = p.snap;
    return m;
}

void WorldState::BuildMessages() {
    m_messages.clear();
    // Pairs ended by colliders that left the world since the last step go first.
    m_messages.insert(m_messages.end(), m_pendingExits.begin(), m_pendingExits.end());
    m_pendingExits.clear();

    // Stay geometry from the contacts as they stand after the step.
    if (!m_pairs.empty()) {
        for (b2Contact* c = m_world->GetContactList(); c; c = c->GetNext()) {
            if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())
                continue;
            Pair* p = FindPair(PairKey(SlotOf(c->GetFixtureA()), SlotOf(c->GetFixtureB())));
            if (!p || !p->entered || p->snapStep == m_step) continue;
            p->snap = SnapshotOf(c);
            p->snapStep = m_step;
        }
    }

    size_t w = 0;
    for (size_t r = 0; r < m_pairs.size(); ++r) {
        Pair& p = m_pairs[r];
        bool touching = p.count > 0 || p.manualStep == m_step;
        if (!p.entered) {
            m_messages.push_back(MakeMessage(p, MessageKind::Enter));
            p.entered = true;
            p.hasSnap = false;
            if (!touching) {
                // Began and ended within the step.
                m_messages.push_back(MakeMessage(p, MessageKind::Exit));
                continue;
            }
        } else if (touching) {
            m_messages.push_back(MakeMessage(p, MessageKind::Stay));
        } else {
            m_messages.push_back(MakeMessage(p, MessageKind::Exit));
            continue;
        }
        if (w != r) m_pairs[w] = std::move(m_pairs[r]);
        ++w;
    }
    m_pairs.resize(w);
}

void WorldState::Dispatch() {
    BuildMessages();
    // Callbacks may change anything; what they end goes to m_pendingExits for the next step, so
    // this list stays as built. Each message is copied out before it is sent.
    for (size_t i = 0; i < m_messages.size(); ++i) {
        Message m = m_messages[i];
        Deliver(m, 0);
        Deliver(m, 1);
    }
    m_messages.clear();
}

void WorldState::Deliver(const Message& m, int side) {
    Collider* self = m.colliders[side].get();
    if (!self) return;  // destroyed since the pair ended
    Collider* other = m.colliders[1 - side].get();
    Rigidbody* selfBody = m.rigidbodies[side].get();
    Rigidbody* otherBody = m.rigidbodies[1 - side].get();
    GameObject* first = self->gameObject();
    GameObject* second =
        selfBody && selfBody->gameObject() != first ? selfBody->gameObject() : nullptr;
    if (m.kind == MessageKind::Stay) {
        // Stay goes out every step of every touching pair; most objects do not listen for it.
        uint8_t hook = m.trigger ? kHookTriggerStay : kHookCollisionStay;
        if (!Listens(first, hook)) first = nullptr;
        if (second && !Listens(second, hook)) second = nullptr;
        if (!first && !second) return;
    }

    if (m.trigger) {
        if (!other) return;  // nothing to name as the other side
        if (first) Send(first, m.kind, *other);
        if (second) Send(second, m.kind, *other);
        return;
    }

    Collision c;
    c.collider = other;
    c.rigidbody = otherBody;
    c.gameObject = otherBody ? otherBody->gameObject() : other ? other->gameObject() : nullptr;
    c.transform = c.gameObject ? c.gameObject->transform() : nullptr;
    // Snapshot normal and velocity run from side 0 to side 1.
    float toSelf = side == 0 ? -1.0f : 1.0f;
    c.relativeVelocity = {-toSelf * m.snap.relativeVelocity.x, 0,
                          -toSelf * m.snap.relativeVelocity.y};
    c.contactCount = m.snap.count;
    if (c.contactCount > 0) {
        float height = self->transform()->TransformPoint(self->center()).y;
        for (int k = 0; k < c.contactCount; ++k) {
            ContactPoint& cp = c.contacts[k];
            cp.point = {m.snap.points[k].x, height, m.snap.points[k].y};
            cp.normal = {toSelf * m.snap.normal.x, 0, toSelf * m.snap.normal.y};
            cp.separation = m.snap.separations[k];
            cp.thisCollider = self;
            cp.otherCollider = other;
        }
    }
    if (first) Send(first, m.kind, c);
    if (second) Send(second, m.kind, c);
}

}  // namespace vorx::physics_internal
