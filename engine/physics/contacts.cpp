// Contacts: what Box2D reported during the step becomes collider pairs, and pairs become
// Enter / Stay / Exit messages sent after the step.

#include <box2d/box2d.h>

#include <algorithm>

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

/// Trigger overlaps of a kinematic body with static and kinematic fixtures, which Box2D does not
/// look for (it pairs a fixture only with fixtures of dynamic bodies).
class KinematicOverlap final : public b2QueryCallback {
public:
    KinematicOverlap(WorldState& state, b2Fixture* fixture, std::vector<uint64_t>& found)
        : m_state(state), m_fixture(fixture), m_found(found) {}

    bool ReportFixture(b2Fixture* other) override {
        b2Body* body = m_fixture->GetBody();
        b2Body* otherBody = other->GetBody();
        if (otherBody == body || otherBody->GetType() == b2_dynamicBody) return true;
        if (!m_fixture->IsSensor() && !other->IsSensor()) return true;
        if (!m_state.LayersCollide(m_state.layerOfFixture(m_fixture),
                                   m_state.layerOfFixture(other)))
            return true;
        if (b2TestOverlap(m_fixture->GetShape(), 0, other->GetShape(), 0, body->GetTransform(),
                          otherBody->GetTransform()))
            m_found.push_back(PairKey(SlotOf(m_fixture), SlotOf(other)));
        return true;
    }

private:
    WorldState& m_state;
    b2Fixture* m_fixture;
    std::vector<uint64_t>& m_found;
};

void Send(GameObject* go, MessageKind kind, Collider& other) {
    // Index loop: a callback may add components.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        switch (kind) {
            case MessageKind::Enter:
                c->OnTriggerEnter(other);
                break;
            case MessageKind::Stay:
                c->OnTriggerStay(other);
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
                c->OnCollisionStay(collision);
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

void WorldState::FindKinematicOverlaps() {
    m_keyScratch.clear();
    for (BodyRecord& r : m_bodies) {
        if (!r.rigidbody || r.body->GetType() != b2_kinematicBody) continue;
        for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) {
            KinematicOverlap query(*this, f, m_keyScratch);
            m_world->QueryAABB(&query, f->GetAABB(0));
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

    if (m.trigger) {
        if (!other) return;  // nothing to name as the other side
        Send(first, m.kind, *other);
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
    Send(first, m.kind, c);
    if (second) Send(second, m.kind, c);
}

}  // namespace vorx::physics_internal
