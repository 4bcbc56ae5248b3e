#pragma once
// Private to engine/physics: the state behind PhysicsWorld, shared by its source files.
//
// Box2D classes are only named here (pointers); its headers stay in the .cpp files. Components
// hold a slot into the records below; the records hold what the per-step sync compares (change
// stamps, layers, the pose each footprint was built for) and the Box2D objects.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/footprint.h"

class b2Body;
class b2Contact;
class b2Fixture;
class b2World;

namespace vorx {

class Collider;
class GameObject;
class Rigidbody;
class Scene;
class Transform;

namespace physics_internal {

/// A capsule lying down needs three fixtures (two circles and a box); everything else one.
inline constexpr int kMaxFixtures = 3;
/// Body records made with each world (see WorldState::m_bodies).
inline constexpr size_t kPremadeBodies = 96;
inline constexpr int kLayerCount = 32;
/// Solver iterations per step.
inline constexpr int kVelocityIterations = 8;
inline constexpr int kPositionIterations = 3;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Pose in the ground plane in Box2D terms: (world x, world z) and the Box2D angle (= -yaw).
struct PlanePose {
    float x = 0, y = 0, angle = 0;
    bool operator==(const PlanePose&) const = default;
};

/// A body's frame in world terms: the transform's position and its heading (yaw) only.
struct Frame {
    Vec3 position;
    float yawDeg = 0;
    Quat inverseYaw;  // undoes the heading

    /// World point -> Box2D coordinates in this frame.
    Vec2 ToLocal(Vec3 world) const {
        Vec3 l = inverseYaw * (world - position);
        return {l.x, l.z};
    }
};

/// Where a collider's transform sits in its body's frame, and its scale; the fixtures are rebuilt
/// when this moves.
struct ShapeKey {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

/// Builds the footprint of `c` in `frame`; returns the number of pieces (1..kMaxFixtures).
int BuildFootprints(const Collider& c, const Frame& frame, Footprint out[kMaxFixtures]);
/// The frame of a transform (position and heading); false when its pose is not finite.
/// With `headingOf`: when the rotation is bit for bit `*headingOf`, only the position of `out`
/// is measured (its heading is that rotation's); else `*headingOf` becomes the rotation measured.
bool FrameOf(const Transform& t, Frame& out, Quat* headingOf = nullptr);
/// Heading of a rotation in degrees about world +y (positive turns +z towards +x).
float YawOf(Quat q);

/// A static fixture gathered near a kinematic body, with what the overlap test reads of it.
/// Static fixtures never move and change only by being made anew (which regathers), so this
/// holds while the fixture is in the list.
struct NearStatic {
    b2Fixture* fixture = nullptr;
    Vec2 lower, upper;          // Box2D's box around the fixture
    Vec2 coreLower, coreUpper;  // its core box, when `upright`
    bool sensor = false;
    bool upright = false;  // an upright box (see UprightBoxOf in contacts.cpp)
};

// Both records keep what every step reads first, within the first cache line or two, and
// what only teleports, rebuilds and kinematic bodies need after it.
struct BodyRecord {
    Rigidbody* rigidbody = nullptr;  // null while the slot is free
    Transform* transform = nullptr;
    b2Body* body = nullptr;
    uint32_t stamp = 0;       // transform change stamp after the last sync or write-back
    uint32_t stampDelta = 0;  // what this step's sync found written since
    PlanePose synced;         // body pose the transform agrees with
    // The Rigidbody's frozen position axes (kFreezePositionX | kFreezePositionZ), kept here so
    // that the per-step loops need not visit the component.
    uint8_t frozenAxes = 0;
    // MovePosition / MoveRotation waiting for the next step.
    bool movePending = false;
    bool rotatePending = false;
    bool writeHeight = false;    // the move also set the height
    bool kinematicMove = false;  // velocity set for a kinematic move; cleared after the step
    bool steeredTurn = false;    // angular velocity set for a MoveRotation; cleared after the step
    Vec3 movePosition;
    float moveAngle = 0;
    PlanePose frozen;  // pose at the start of the step, for frozen axes
    std::vector<int> colliders;
    // The frame of the transform as of change stamp `frameStamp`: the sync measures it for the
    // body's teleport and again for each of its colliders.
    Frame frame;
    // The rotation `frame`'s heading was measured from; not a number until the first.
    Quat frameRotation{kNaN, kNaN, kNaN, kNaN};
    uint32_t frameStamp = 0;
    bool frameKnown = false;
    bool frameFinite = false;
    // Kinematic bodies: static fixtures near the body, gathered from a box around its footprint
    // larger than the footprint; still complete while the footprint stays inside that box and no
    // static fixture came or went (see WorldState::m_staticGeneration).
    std::vector<NearStatic> staticNear;
    Vec2 nearLower, nearUpper;
    uint32_t nearGeneration = 0;  // 0: never gathered
};

struct ColliderRecord {
    Collider* collider = nullptr;  // null while the slot is free
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;
    uint32_t stamp = 0;
    int layer = 0;
    int body = -1;  // BodyRecord slot; -1 for the shared static body
    int fixtureCount = 0;
    b2Fixture* fixtures[kMaxFixtures] = {};
    ShapeKey key;
};

/// What a query tests first about a collider, kept densely by slot: a query walks hundreds of
/// static pieces and rejects most of them without visiting their records or objects.
struct QueryEntry {
    Collider* collider = nullptr;  // null while the slot is free
    // Static colliders only (they never move): the box around their fixtures, and their object's
    // layer, brought up to date before every query (a layer write is a tracked write).
    Vec2 lower, upper;
    int layer = 0;
    bool isStatic = false;
};

/// Contact geometry in pair order: normal from the lower slot to the higher, relative velocity
/// of the higher minus the lower.
struct ContactSnapshot {
    Vec2 points[2];
    float separations[2] = {0, 0};
    int count = 0;
    Vec2 normal;
    Vec2 relativeVelocity;
};

/// A begin or end reported by Box2D during the step.
struct ContactEvent {
    uint64_t key;
    bool begin;
    bool sensor;
    ContactSnapshot snap;
};

/// Two colliders that touch (or touched until this step). `count` is the number of touching
/// Box2D contacts between their fixtures; kinematic trigger overlaps mark `manualStep` instead.
struct Pair {
    uint64_t key = 0;  // lower slot << 32 | higher slot
    Ref<Collider> colliders[2];
    int count = 0;
    uint32_t manualStep = 0;
    uint32_t snapStep = 0;
    bool trigger = false;
    bool entered = false;  // Enter has gone out
    bool hasSnap = false;
    ContactSnapshot snap;
};

enum class MessageKind : uint8_t { Enter, Stay, Exit };

struct Message {
    MessageKind kind = MessageKind::Enter;
    bool trigger = false;
    Ref<Collider> colliders[2];
    Ref<Rigidbody> rigidbodies[2];
    ContactSnapshot snap;
};

class ContactRecorder;
class LayerFilter;

class WorldState {
public:
    WorldState();
    ~WorldState();
    WorldState(const WorldState&) = delete;
    WorldState& operator=(const WorldState&) = delete;

    // Components joining and leaving (their OnEnable / OnDisable).
    void RegisterBody(Rigidbody& rb);
    void UnregisterBody(Rigidbody& rb);
    void RegisterCollider(Collider& c);
    void UnregisterCollider(Collider& c);
    /// Rebuilds the fixtures after a shape or material parameter changed.
    void RebuildCollider(Collider& c);
    /// Applies the Rigidbody's kinematic flag, constraints, damping and mass to its body.
    void ApplyBodySettings(Rigidbody& rb);
    /// Registers active components of `scene` that are not in the world yet.
    void Adopt(Scene& scene);
    /// Lets go of every component and pending message; with `recreate`, starts an empty Box2D
    /// world, else leaves none.
    void Reset(bool recreate);

    // The fixed step, in order. Sync with dt <= 0 applies transform writes only (moves wait).
    void Sync(float dt);
    void Step(float dt);
    void WriteBack();
    void Dispatch();

    b2Body* BodyOf(const Rigidbody& rb) const;
    BodyRecord* RecordOf(const Rigidbody& rb);
    Rigidbody* AttachedRigidbody(const Collider& c) const;
    bool LayersCollide(int a, int b) const { return (m_layerMatrix[a] >> b) & 1u; }
    void SetLayersCollide(int a, int b, bool collide);
    int layerOfFixture(b2Fixture* f) const;
    const ColliderRecord& colliderRecord(int slot) const { return m_colliders[slot]; }
    const QueryEntry& queryEntry(int slot) const { return m_queryTable[slot]; }
    /// Brings the static colliders' query layers up to date; queries call it first.
    void PrepareQuery() { TakeStaticWrites(); }

    // Called by the listener during the step.
    void RecordContact(b2Contact* contact, bool begin);

    b2World& world() { return *m_world; }
    int bodyCount() const { return m_bodyCount; }
    int colliderCount() const { return m_colliderCount; }
    int touchingPairCount() const { return static_cast<int>(m_pairs.size()); }

private:
    int ResolveBody(const Transform& t) const;
    Frame FrameOfBody(int body);
    /// The frame of the body's transform (kept until the transform changes); false when its
    /// pose is not finite.
    bool FrameOfRecord(BodyRecord& r, Frame& out);
    void Attach(int slot, int body);
    void Detach(int slot);
    void RefreshMass(int body);
    /// Takes the touching contacts of `body` (or only of `fixture`) out of the pair counts, before
    /// Box2D destroys them without telling the listener.
    void ForgetContacts(b2Body* body, const b2Fixture* fixture);
    void RefilterCollider(int slot);
    void SyncBodies(float dt);
    void SyncColliders();
    /// Appends the slots of the colliders whose transforms (or layers) were written since the
    /// last sync; true when a write may have moved many (an ancestor of several): check all.
    bool CollectWrittenStatics(std::vector<int>& slots);
    /// Takes the transforms written since the last call off the write list: their colliders wait
    /// in m_writtenSlots for the next sync, and their query layers are refreshed now.
    void TakeStaticWrites();
    /// Rebuilds the fixtures of one collider if its transform moved it.
    void SyncCollider(int slot);

    // Contacts (contacts.cpp).
    Pair* FindPair(uint64_t key);
    Pair& FindOrAddPair(uint64_t key, bool trigger);
    void EndPairsOf(int slot);
    void ApplyEvents();
    void FindKinematicOverlaps();
    /// Refreshes `r.staticNear` if the body's footprint left the gathered box or statics changed.
    void GatherStaticNear(BodyRecord& r);
    /// Gives a new record room for its lists.
    static void PrepareRecord(BodyRecord& r);
    /// The records that ever held a body.
    std::span<BodyRecord> UsedBodies() { return {m_bodies.data(), m_usedBodies}; }
    std::span<const BodyRecord> UsedBodies() const { return {m_bodies.data(), m_usedBodies}; }
    void BuildMessages();
    void Deliver(const Message& m, int side);
    Message MakeMessage(const Pair& p, MessageKind kind) const;

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<ContactRecorder> m_recorder;
    std::unique_ptr<LayerFilter> m_filter;
    b2Body* m_static = nullptr;  // every static collider is a fixture of this one body

    /// Body records, made with room for their lists when the world is (re)created: a slot is
    /// first used in order, so only [0, m_usedBodies) ever held a body and the loops over the
    /// bodies stop there; a body beyond the records made grows the list.
    std::vector<BodyRecord> m_bodies;
    size_t m_usedBodies = 0;
    std::vector<int> m_freeBodies;
    std::vector<ColliderRecord> m_colliders;
    std::vector<int> m_freeColliders;
    int m_bodyCount = 0;
    int m_colliderCount = 0;

    std::vector<Pair> m_pairs;  // sorted by key
    std::vector<ContactEvent> m_events;
    std::vector<Message> m_messages;
    std::vector<Message> m_pendingExits;  // from colliders that left the world; sent next step
    std::vector<Collider*> m_colliderScratch;
    std::vector<int> m_intScratch;
    std::vector<uint64_t> m_keyScratch;
    std::vector<Transform*> m_writtenScratch;
    // Writes taken since the last sync (see TakeStaticWrites): the slots of the colliders on
    // written objects, and whether a written transform had static colliders below it.
    std::vector<int> m_writtenSlots;
    std::vector<Collider*> m_writtenColliders;  // scratch of TakeStaticWrites (queries call it)
    bool m_writtenAll = false;
    std::vector<QueryEntry> m_queryTable;  // by collider slot, as m_colliders
    std::vector<int> m_syncScratch;
    /// Counts creations and removals of static fixtures (never 0, the empty cache's value).
    uint32_t m_staticGeneration = 1;
    uint32_t m_layerMatrix[kLayerCount];
    uint32_t m_step = 0;
    bool m_recording = false;  // inside Box2D's step
};

/// The running world's state; nullptr when no PhysicsWorld exists.
WorldState* Current();

/// Pair key of two collider slots.
inline uint64_t PairKey(int a, int b) {
    uint32_t lo = static_cast<uint32_t>(a < b ? a : b);
    uint32_t hi = static_cast<uint32_t>(a < b ? b : a);
    return (static_cast<uint64_t>(lo) << 32) | hi;
}
inline int KeyLow(uint64_t key) {
    return static_cast<int>(key >> 32);
}
inline int KeyHigh(uint64_t key) {
    return static_cast<int>(key & 0xffffffffu);
}

}  // namespace physics_internal
}  // namespace vorx
