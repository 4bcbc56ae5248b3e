// Transform: the ordered child list, re-parenting, and world/local poses.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace vorx::coretest {
namespace {

// Checks transforms from three sides: the order of children while they move between parents, local
// and world poses against positions worked out by hand, and cached world poses against a plain
// walk up the parent chain. The Walk helpers use the public local poses alone, so they do not
// depend on the cache they are compared with. The first two tests allow for rounding or compare
// names, while the last compares floats bit by bit. Children() turns a child list into names, so
// that order can be compared in one step.
class CoreTransform : public CoreTest {
protected:
    static std::vector<std::string> Children(const Transform* t) {
        std::vector<std::string> names;
        for (int i = 0; i < t->childCount(); ++i)
            names.push_back(t->GetChild(i)->gameObject()->name);
        return names;
    }
};

// Each axis is compared separately, so a failure tells which one is off. The tolerance absorbs the
// rounding of chained rotations; exact equality is left to the cache test.
void ExpectNear(Vec3 actual, Vec3 expected, const char* what) {
    constexpr float kTol = 1e-4f;
    EXPECT_NEAR(actual.x, expected.x, kTol) << what;
    EXPECT_NEAR(actual.y, expected.y, kTol) << what;
    EXPECT_NEAR(actual.z, expected.z, kTol) << what;
}

// q and -q are the same rotation with different components, so the measure is the angle between
// the two and not a component-wise comparison.
void ExpectSameRotation(Quat actual, Quat expected, const char* what) {
    EXPECT_LT(Quat::Angle(actual, expected), 0.05f) << what;
}

TEST_F(CoreTransform, ChildrenKeepTheirOrderThroughReparenting) {
    Transform* p = Create("p")->transform();
    Transform* q = Create("q")->transform();
    for (const char* name : {"a", "b", "c"})
        Create(name, p->gameObject());
    EXPECT_EQ(Children(p), (std::vector<std::string>{"a", "b", "c"}));
    Transform* b = p->Find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSiblingIndex(), 1);
    EXPECT_EQ(p->Find("nobody"), nullptr);
    EXPECT_EQ(p->GetSiblingIndex(), 0);
    // A path walks down by name.
    Create("deep", b->gameObject());
    // Find searches below the transform it is called on, not the whole scene.
    EXPECT_EQ(q->Find("p"), nullptr);
    EXPECT_EQ(p->Find("b/deep"), b->Find("deep"));
    // Two nulls would also pass the comparison above; this makes sure the path led somewhere.
    EXPECT_NE(p->Find("b/deep"), nullptr);
    EXPECT_EQ(p->Find("b/nobody"), nullptr);

    b->SetParent(q);
    EXPECT_EQ(Children(p), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Children(q), (std::vector<std::string>{"b"}));
    // Taking b out closed the gap, so c moved up from index 2 to 1.
    EXPECT_EQ(p->Find("c")->GetSiblingIndex(), 1);
    b->SetParent(p);  // back, but now last
    EXPECT_EQ(Children(p), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(b->IsChildOf(p));
    // A transform counts as a child of itself, so a caller that wants strict descendants has to
    // exclude that case.
    EXPECT_TRUE(b->IsChildOf(b));
    EXPECT_FALSE(p->IsChildOf(b));

    Destroy(p->Find("a")->gameObject());
    EXPECT_EQ(p->childCount(), 3);  // until the end of the frame
    Frames(1);
    EXPECT_EQ(Children(p), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(b->GetSiblingIndex(), 1);

    b->SetParent(nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(Children(p), (std::vector<std::string>{"c"}));

    // A write to an ancestor counts as a write to its descendants.
    Transform* c = p->GetChild(0);
    // The stamp is compared for being different and not for being larger, so nothing here relies
    // on how it advances.
    uint32_t stamp = c->changeStamp();
    p->SetLocalPosition({1, 0, 0});
    EXPECT_NE(c->changeStamp(), stamp);
}

TEST_F(CoreTransform, WorldAndLocalPosesRoundTrip) {
    struct Pose {
        Vec3 position;
        Vec3 euler;
        // Defaults to one, so an empty Pose {} leaves its children where they are; a zero scale
        // would collapse them onto the parent.
        Vec3 scale = Vec3::one();
    };
    struct Case {
        const char* name;
        Pose grand, parent, child;  // local poses, grand -> parent -> child
        // Empty where no position was worked out by hand; such a case is still held to the round
        // trips below.
        std::optional<Vec3> world;  // expected world position of the child
    };
    // Each level scales, then rotates, then moves. In "yawed and scaled" the child at (0,0,1)
    // becomes (0,0,2), the 90 degree yaw turns that to (2,0,0), and the parent's position makes it
    // (3,0,0). In "grandparent turned round" (1,0,5) turns to (-1,0,-5) and ends at (-1,0,5).
    const Case cases[] = {
        {"identity", {}, {}, {{1, 2, 3}, {}}, Vec3{1, 2, 3}},
        {"translated", {{0, 5, 0}, {}}, {{1, 0, 0}, {}}, {{0, 0, 1}, {}}, Vec3{1, 5, 1}},
        {"parent yawed", {}, {{1, 0, 0}, {0, 90, 0}}, {{0, 0, 1}, {}}, Vec3{2, 0, 0}},
        {"yawed and scaled",
         {},
         {{1, 0, 0}, {0, 90, 0}, {2, 2, 2}},
         {{0, 0, 1}, {}},
         Vec3{3, 0, 0}},
        {"grandparent turned round",
         {{0, 0, 10}, {0, 180, 0}},
         {{0, 0, 5}, {}},
         {{1, 0, 0}, {}},
         Vec3{-1, 0, 5}},
        {"non-uniform scale", {}, {{}, {}, {2, 1, 3}}, {{1, 1, 1}, {}}, Vec3{2, 1, 3}},
        // Scale applies in the parent's own axes, before its rotation.
        {"yawed, non-uniform scale",
         {},
         {{}, {0, 90, 0}, {2, 1, 1}},
         {{1, 0, 0}, {}},
         Vec3{0, 0, -2}},
        {"every axis",
         {{3, -1, 2}, {10, 20, 30}, {0.5f, 0.5f, 0.5f}},
         {{-2, 4, 1}, {-35, 120, 5}, {3, 3, 3}},
         {{0.5f, 1, -2}, {15, -60, 80}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform* g = Create("g")->transform();
        Transform* p = Create("p", g->gameObject())->transform();
        Transform* t = Create("t", p->gameObject())->transform();
        const Pose* poses[] = {&c.grand, &c.parent, &c.child};
        Transform* chain[] = {g, p, t};
        for (int i = 0; i < 3; ++i) {
            chain[i]->SetLocalPosition(poses[i]->position);
            chain[i]->SetLocalEulerAngles(poses[i]->euler);
            chain[i]->SetLocalScale(poses[i]->scale);
        }

        const Vec3 world = t->position();
        const Quat worldRot = t->rotation();
        if (c.world) ExpectNear(world, *c.world, "known world position");
        // The child's local position is a point in its parent's space, which is why p and not t
        // does the conversion.
        ExpectNear(p->TransformPoint(t->localPosition()), world, "TransformPoint");
        ExpectNear(p->InverseTransformPoint(world), t->localPosition(), "InverseTransformPoint");
        // The rightmost factor applies first, so the product runs from the root down to the child.
        // Scale takes no part in it.
        ExpectSameRotation(worldRot, g->localRotation() * p->localRotation() * t->localRotation(),
                           "rotation");
        ExpectNear(t->forward(), worldRot * Vec3::forward(), "forward");

        // Writing the world pose and reading it back.
        const Vec3 target{7, -3, 11};
        const Quat targetRot = Quat::Euler(25, 70, -15);
        t->SetPositionAndRotation(target, targetRot);
        ExpectNear(t->position(), target, "SetPosition");
        ExpectSameRotation(t->rotation(), targetRot, "SetRotation");
        // The setters take a world pose but store a local one, so writing the first world pose
        // back must bring back the local position the case started with.
        t->SetPosition(world);
        t->SetRotation(worldRot);
        ExpectNear(t->localPosition(), c.child.position, "local position restored");

        // Re-parenting keeps the world pose, or with worldPositionStays = false the local one.
        const Vec3 lossy = t->lossyScale();
        // Without a parent, local and world pose are the same, so keeping the world pose means the
        // local values, scale included, are rewritten.
        t->SetParent(nullptr);
        ExpectNear(t->position(), world, "detached position");
        ExpectSameRotation(t->rotation(), worldRot, "detached rotation");
        ExpectNear(t->lossyScale(), lossy, "detached scale");
        t->SetParent(p);
        ExpectNear(t->position(), world, "re-attached position");
        ExpectSameRotation(t->rotation(), worldRot, "re-attached rotation");
        const Vec3 local = t->localPosition();
        // With false the local numbers stay untouched, and without a parent they now read as the
        // world position.
        t->SetParent(nullptr, false);
        ExpectNear(t->position(), local, "detached keeping the local pose");

        Destroy(g->gameObject());
        // t is detached by now and no longer below g, so it has to be destroyed separately.
        Destroy(t->gameObject());
        Frames(1);
    }
}

// World poses as the plain walk up the parent chain gives them, from the public local poses.
Vec3 WalkPosition(const Transform* t, Vec3 p) {
    // Takes p in t's own space and carries it up to the root. A null t returns p unchanged, which
    // is what a root's local position needs. The order of operations is part of the expected
    // result, because the last test compares bits.
    for (; t; t = t->parent())
        p = t->localRotation() * Vec3::Scale(p, t->localScale()) + t->localPosition();
    return p;
}

Quat WalkRotation(const Transform* t) {
    Quat q = t->localRotation();
    // Multiplies from the left, nearest parent first: for t under p under g this is g * (p * t).
    // Grouping the factors differently could round differently.
    for (const Transform* a = t->parent(); a; a = a->parent())
        q = a->localRotation() * q;
    return q;
}

Vec3 WalkInverse(const Transform* t, Vec3 p) {
    // Recurses to the root first, then undoes one level at a time on the way back down: move,
    // rotation, scale, the reverse of WalkPosition.
    if (t->parent()) p = WalkInverse(t->parent(), p);
    p = t->localRotation().inverse() * (p - t->localPosition());
    // A zero scale cannot be undone, so that coordinate is passed through instead of becoming
    // infinite or NaN.
    auto inv = [](float v, float s) { return s != 0 ? v / s : v; };
    const Vec3 s = t->localScale();
    return {inv(p.x, s.x), inv(p.y, s.y), inv(p.z, s.z)};
}

// Float comparison treats -0 and 0 as equal; their bit patterns differ, so comparing the bits
// catches a lost sign.
std::vector<uint32_t> Bits(std::initializer_list<float> values) {
    std::vector<uint32_t> bits;
    for (float v : values)
        bits.push_back(std::bit_cast<uint32_t>(v));
    return bits;
}

// Reads are served from a cache, which must never go stale and must give the very bits of the
// walk (a different order of operations would move bots elsewhere), -0 included.
TEST_F(CoreTransform, CachedWorldPoseMatchesTheChainBitForBit) {
    Transform* g = Create("g")->transform();
    Transform* p = Create("p", g->gameObject())->transform();
    Transform* t = Create("t", p->gameObject())->transform();
    Transform* u = Create("u", t->gameObject())->transform();
    Transform* other = Create("other")->transform();
    // Each step checks all five, not just the one written, so a descendant left with an old pose
    // shows up. `other` starts as a separate root and later takes over t.
    Transform* all[] = {g, p, t, u, other};
    const Vec3 probe{-0.0f, 0.25f, -3};

    auto expectWalk = [&](const char* step) {
        SCOPED_TRACE(step);
        for (Transform* x : all) {
            SCOPED_TRACE(x->gameObject()->name);
            // The local position lies in the parent's space, so the walk starts at the parent;
            // TransformPoint below starts at x itself.
            const Vec3 wp = WalkPosition(x->parent(), x->localPosition());
            const Vec3 pos = x->position();
            EXPECT_EQ(Bits({pos.x, pos.y, pos.z}), Bits({wp.x, wp.y, wp.z})) << "position";
            const Quat wr = WalkRotation(x), rot = x->rotation();
            EXPECT_EQ(Bits({rot.x, rot.y, rot.z, rot.w}), Bits({wr.x, wr.y, wr.z, wr.w}))
                << "rotation";
            const Vec3 tp = x->TransformPoint(probe), wtp = WalkPosition(x, probe);
            EXPECT_EQ(Bits({tp.x, tp.y, tp.z}), Bits({wtp.x, wtp.y, wtp.z})) << "TransformPoint";
            const Vec3 ip = x->InverseTransformPoint(probe), wip = WalkInverse(x, probe);
            EXPECT_EQ(Bits({ip.x, ip.y, ip.z}), Bits({wip.x, wip.y, wip.z}))
                << "InverseTransformPoint";
        }
    };

    // Each step writes, then every read is checked against the walk (the reads of the step
    // before having filled the cache). Group levels that only move, -0 offsets and zero
    // coordinates are where a short way could lose the sign of a zero.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"fresh", [] {}},
        {"grand moves",
         [&] {
             // Writes the root alone; p, t and u must follow although their own local poses did
             // not change.
             g->SetLocalPosition({-0.0f, 2, 0});
         }},
        {"parent is a plain group",
         [&] {
             p->SetLocalPosition({3, 0, -0.5f});
         }},
        {"child on the axis",
         [&] {
             // Adding +0 to -0 gives +0, so a shortcut that skips adding a zero could keep a -0
             // the walk does not have.
             t->SetLocalPosition({0, -0.0f, 0});
         }},
        {"grandchild yawed",
         [&] {
             u->SetLocalEulerAngles({0, 90, 0});
         }},
        {"grand turns",
         [&] {
             g->SetLocalEulerAngles({10, 200, -30});
         }},
        {"parent scales",
         [&] {
             p->SetLocalScale({2, 1, 0.5f});
         }},
        {"world write below",
         [&] {
             // Stores a local pose worked out from the ancestors, which are turned and unevenly
             // scaled by now. The check compares reads with the walk over that stored pose, not
             // with the world pose passed in.
             u->SetPositionAndRotation({1, -0.0f, 4}, Quat::Euler(0, 45, 0));
         }},
        {"grand back to plain",
         [&] {
             // Two writes with no read between them; both must have reached the cache by the next
             // check.
             g->SetLocalRotation(Quat::identity());
             g->SetLocalPosition({0, 0, 0});
         }},
        {"new child under the parent", [&] { Create("late", p->gameObject()); }},
        {"reparented, world pose kept", [&] { t->SetParent(other); }},
        {"other moves",
         [&] {
             // t hangs below `other` since the step before, so t and u must now follow this
             // ancestor and no longer p.
             other->SetPosition({5, 0, -0.0f});
         }},
        {"reparented, local pose kept", [&] { t->SetParent(g, false); }},
        {"detached", [&] { t->SetParent(nullptr); }},
    };
    // The steps build on one another and must keep their order: each starts from the poses and
    // parents the earlier ones left. "fresh" writes nothing and checks the very first reads.
    for (const auto& [name, write] : steps) {
        write();
        expectWalk(name);
    }
}

}  // namespace
}  // namespace vorx::coretest
