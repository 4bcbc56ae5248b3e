// Overlap and ray queries over the ground plane, with layer masks and triggers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace vorx::physicstest {
namespace {

class PhysicsQueries : public PhysicsTest {
protected:
    /// Three unit boxes along x (at 0, 3 and 6) on layers 0, 8 and 9; a trigger at 9 on layer 8;
    /// a disabled box at 12.
    void BuildRow() {
        Box("a", {0, 0, 0});
        Box("b", {3, 5, 0})->gameObject()->layer = 8;  // height plays no part
        Box("c", {6, 0, 0})->gameObject()->layer = 9;
        BoxCollider* t = Box("t", {9, 0, 0});
        t->SetIsTrigger(true);
        t->gameObject()->layer = 8;
        Box("off", {12, 0, 0})->SetEnabled(false);
        Steps(1);
    }

    std::string Names(const std::vector<Collider*>& found) {
        std::vector<std::string> names;
        for (Collider* c : found)
            names.push_back(c->gameObject()->name);
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names)
            out += n;
        return out;
    }
};

TEST_F(PhysicsQueries, OverlapSphereFiltersByLayerMaskAndTriggers) {
    BuildRow();
    struct Case {
        Vec3 centre;
        float radius;
        int mask;
        QueryTriggerInteraction triggers;
        const char* expected;
    };
    const Case cases[] = {
        {{3, 0, 0}, 10, Physics::kAllLayers, QueryTriggerInteraction::Collide, "abct"},
        {{3, 0, 0}, 10, Physics::kAllLayers, QueryTriggerInteraction::Ignore, "abc"},
        {{3, 0, 0}, 10, 1 << 8, QueryTriggerInteraction::Collide, "bt"},
        {{3, 0, 0}, 10, (1 << 0) | (1 << 9), QueryTriggerInteraction::Collide, "ac"},
        {{3, 0, 0}, 10, 0, QueryTriggerInteraction::Collide, ""},
        {{3, 0, 0}, 1.4f, Physics::kAllLayers, QueryTriggerInteraction::Collide, "b"},
        {{1.5f, 0, 0}, 0.95f, Physics::kAllLayers, QueryTriggerInteraction::Collide, ""},
        {{1.5f, 0, 0}, 1.05f, Physics::kAllLayers, QueryTriggerInteraction::Collide, "ab"},
        {{1.5f, 0, 1.5f}, 1.0f, Physics::kAllLayers, QueryTriggerInteraction::Collide, ""},
        {{12, 0, 0}, 2, Physics::kAllLayers, QueryTriggerInteraction::Collide, ""},
    };
    std::vector<Collider*> found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        int n = Physics::OverlapSphere(c.centre, c.radius, c.mask, found, c.triggers);
        EXPECT_EQ(n, static_cast<int>(found.size()));
        EXPECT_EQ(Names(found), c.expected);
    }
}

TEST_F(PhysicsQueries, OverlapSphereNonAllocStopsAtCapacityAndReportsAColliderOnce) {
    BuildRow();
    // A capsule lying along x is three fixtures; it still counts once.
    auto* capsule = Create("cap", {3, 0, 5})->AddComponent<CapsuleCollider>();
    capsule->SetDirection(0);
    capsule->SetHeight(4);
    Collider* buffer[8] = {};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({3, 0, 0}, 10, buffer, 2), 2);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({3, 0, 5}, 3, buffer, 8), 1);
    EXPECT_EQ(buffer[0], capsule);
    // The strip between the caps is covered; beyond the caps it is not.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({3, 0, 5.45f}, 0.01f, buffer, 8), 1);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({4.95f, 0, 5}, 0.01f, buffer, 8), 1);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({5.1f, 0, 5}, 0.01f, buffer, 8), 0);
}

TEST_F(PhysicsQueries, RaycastFindsTheClosestHitAlongTheRay) {
    BuildRow();
    RaycastHit hit;
    // From the left, level: box a's left face.
    ASSERT_TRUE(Physics::Raycast({-5, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "a");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, -0.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(hit.point.y, 1.0f);

    // Sloping down at 45 degrees: the distance runs along the ray, the point follows its height.
    ASSERT_TRUE(Physics::Raycast({-5, 10, 0}, {1, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);

    EXPECT_FALSE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, 4.4f));              // too short
    EXPECT_TRUE(Physics::Raycast({1.6f, 0, 0}, {1, 0, 0}, hit, 10, 1 << 9));  // skips b
    EXPECT_EQ(hit.collider->gameObject()->name, "c");
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));  // starts inside a: not a hit
    EXPECT_EQ(hit.collider->gameObject()->name, "b");
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}));  // straight down: no footprint
    EXPECT_TRUE(Physics::Raycast({7.6f, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "t");
    EXPECT_FALSE(Physics::Raycast({7.6f, 0, 0}, {1, 0, 0}, Physics::kInfinity,
                                  Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore));
}

TEST_F(PhysicsQueries, QueriesSeeStaticChangesAfterSyncTransforms) {
    BoxCollider* a = Box("a", {0, 0, 0});
    Steps(1);
    a->transform()->SetPosition({20, 0, 0});
    std::vector<Collider*> found;
    EXPECT_EQ(Physics::OverlapSphere({20, 0, 0}, 0.1f, Physics::kAllLayers, found), 0);
    Physics::SyncTransforms();
    EXPECT_EQ(Physics::OverlapSphere({20, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f, Physics::kAllLayers, found), 0);
}

}  // namespace
}  // namespace vorx::physicstest
