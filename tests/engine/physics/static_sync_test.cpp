// Static colliders are only looked at when their transforms report a write: every way of moving
// one (its own pose, an ancestor's, a re-parent, a scale) must still reach the Box2D fixtures.

#include <functional>
#include <vector>

#include "physics_fixture.h"

namespace vorx::physicstest {
namespace {

class PhysicsStaticSync : public PhysicsTest {
protected:
    /// Number of colliders within 0.1 of `p` (triggers included).
    int At(Vec3 p) {
        std::vector<Collider*> found;
        return Physics::OverlapSphere(p, 0.1f, Physics::kAllLayers, found);
    }
};

TEST_F(PhysicsStaticSync, EveryKindOfWriteMovesTheFootprint) {
    // city (origin) -> block (origin) -> box (a unit box at x = 10); `other` is a second root at
    // z = 20.
    struct Objects {
        GameObject *city, *block, *box, *other;
    };
    struct Case {
        const char* what;
        std::function<void(const Objects&)> write;
        Vec3 now;   // a point the box covers after the write
        Vec3 gone;  // a point it does not cover after the write
    };
    const Case cases[] = {
        {"nothing written", [](const Objects&) {}, {10, 0, 0}, {10, 0, 5}},
        {"the box itself",
         [](const Objects& s) {
             s.box->transform()->SetPosition({10, 0, 5});
         },
         {10, 0, 5},
         {10, 0, 0}},
        {"its parent",
         [](const Objects& s) {
             s.block->transform()->SetLocalPosition({0, 0, 5});
         },
         {10, 0, 5},
         {10, 0, 0}},
        {"its grandparent turning",
         [](const Objects& s) {
             s.city->transform()->SetEulerAngles({0, 90, 0});
         },
         {0, 0, -10},
         {10, 0, 0}},
        {"its grandparent scaling",
         [](const Objects& s) {
             s.city->transform()->SetLocalScale({2, 1, 2});
         },
         {20, 0, 0},
         {10, 0, 0}},
        {"a re-parent keeping the local pose",
         [](const Objects& s) { s.box->transform()->SetParent(s.other->transform(), false); },
         {10, 0, 20},
         {10, 0, 0}},
    };
    for (const Case& c : cases) {
        engine.LoadScene(0);  // a fresh scene for each case
        Objects s;
        s.city = Create("city", {0, 0, 0});
        s.block = Create("block", {0, 0, 0}, s.city);
        s.box = Box("box", {10, 0, 0}, Vec3::one(), s.block)->gameObject();
        s.other = Create("other", {0, 0, 20});
        Steps(1);
        c.write(s);
        Steps(1);
        EXPECT_EQ(At(c.now), 1) << c.what;
        EXPECT_EQ(At(c.gone), 0) << c.what;
    }
}

TEST_F(PhysicsStaticSync, ReparentedCollidersFollowTheirNewAncestorsOnly) {
    GameObject* a = Create("a", {0, 0, 0});
    GameObject* b = Create("b", {0, 0, 0});
    Box("box", {5, 0, 0}, Vec3::one(), a)->transform()->SetParent(b->transform());
    Steps(1);
    a->transform()->SetPosition({0, 0, 30});  // no longer the box's ancestor
    Steps(1);
    EXPECT_EQ(At({5, 0, 0}), 1);
    b->transform()->SetPosition({0, 0, -30});
    Steps(1);
    EXPECT_EQ(At({5, 0, -30}), 1);
    EXPECT_EQ(At({5, 0, 0}), 0);
}

TEST_F(PhysicsStaticSync, CollidersDestroyedAfterAWriteLeaveNothingBehind) {
    GameObject* city = Create("city", {0, 0, 0});
    Box("box", {3, 0, 0}, Vec3::one(), city);
    Box("keep", {-3, 0, 0});
    Steps(1);
    city->transform()->SetPosition({0, 0, 4});
    Destroy(city);
    Steps(2);
    EXPECT_EQ(physics.colliderCount(), 1);
    EXPECT_EQ(At({3, 0, 4}), 0);
    EXPECT_EQ(At({-3, 0, 0}), 1);
}

}  // namespace
}  // namespace vorx::physicstest
