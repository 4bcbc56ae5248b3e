// Overlap and ray queries over the ground plane, with layer masks and triggers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

// Several circles in one pass find, circle by circle, what OverlapSphere finds, in its order:
// random worlds of rotated boxes, circles, lying capsules (several pieces), moving bodies,
// triggers and layers, probed with radii that include ones exactly at a face, one float step
// either side of it, duplicates, shrinking lists and radii OverlapSphere rejects.
TEST_F(PhysicsQueries, OverlapSpheresMatchesOneOverlapSpherePerRadius) {
    std::mt19937 rng(1206);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    std::vector<Collider*> expected, actual;
    std::vector<SphereOverlap> rings;
    for (int world = 0; world < 30; ++world) {
        SCOPED_TRACE(world);
        GameObject* root = Create("world", {});
        std::vector<BoxCollider*> faces;  // upright boxes with a face to probe exactly
        for (int i = 0; i < 40; ++i) {
            const Vec3 at{uniform(-30, 30), 0, uniform(-30, 30)};
            GameObject* go = Create("c" + std::to_string(i), at, root);
            go->layer = static_cast<int>(rng() % 3);
            Collider* c;
            switch (rng() % 4) {
                case 0: {
                    auto* capsule = go->AddComponent<CapsuleCollider>();
                    capsule->SetDirection(rng() % 2 ? 0 : 2);
                    capsule->SetHeight(uniform(1, 6));
                    capsule->SetRadius(uniform(0.2f, 1));
                    c = capsule;
                    break;
                }
                case 1:
                    c = go->AddComponent<SphereCollider>();
                    static_cast<SphereCollider*>(c)->SetRadius(uniform(0.2f, 2));
                    break;
                default: {
                    auto* box = go->AddComponent<BoxCollider>();
                    box->SetSize({uniform(0.5f, 5), 2, uniform(0.5f, 5)});
                    if (rng() % 2)
                        go->transform()->SetRotation(Quat::Euler(0, uniform(0, 360), 0));
                    else if (faces.size() < 8)
                        faces.push_back(box);
                    c = box;
                }
            }
            c->SetIsTrigger(rng() % 5 == 0);
            if (rng() % 4 == 0) go->AddComponent<Rigidbody>()->SetVelocity({1, 0, 0.5f});
        }
        Steps(2);  // the bodies have moved away from their transforms' first poses

        for (int probe = 0; probe < 25; ++probe) {
            Vec3 centre{uniform(-35, 35), 0, uniform(-35, 35)};
            std::vector<float> radii;
            const int count = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < count; ++i)
                radii.push_back(uniform(0, 25));
            if (probe % 3 == 0) std::sort(radii.begin(), radii.end());
            if (probe % 5 == 0) {
                radii.push_back(radii.front());
                radii.push_back(-1);
                radii.push_back(std::numeric_limits<float>::quiet_NaN());
            }
            if (probe % 4 == 1 && !faces.empty()) {
                // Straight out from the middle of a face: the radius that just reaches it.
                BoxCollider* box = faces[rng() % faces.size()];
                const Vec3 mid = box->transform()->position();
                const float half = box->size().x * 0.5f;
                const float out = uniform(0.5f, 10);
                centre = {mid.x + half + out, 0, mid.z};
                const float reach = (centre.x - mid.x) - half;
                for (float r : {reach, std::nextafter(reach, 0.0f), std::nextafter(reach, 99.0f),
                                reach - 0.01f, reach + 0.01f})
                    radii.push_back(r);
            }
            const int mask = probe % 7 == 0 ? 0b101 : Physics::kAllLayers;
            const auto triggers =
                probe % 2 ? QueryTriggerInteraction::Ignore : QueryTriggerInteraction::Collide;
            const int n = static_cast<int>(radii.size());
            const int found =
                Physics::OverlapSpheres(centre, radii.data(), n, mask, rings, triggers);
            ASSERT_EQ(found, static_cast<int>(rings.size()));
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE(testing::Message() << "probe " << probe << " radius " << radii[i]);
                Physics::OverlapSphere(centre, radii[i], mask, expected, triggers);
                actual.clear();
                for (const SphereOverlap& hit : rings)
                    if (((hit.circles >> i) & 1u) &&
                        std::find(actual.begin(), actual.end(), hit.collider) == actual.end())
                        actual.push_back(hit.collider);
                ASSERT_EQ(actual, expected);
            }
        }
        root->SetActive(false);
    }
}

// Between steps OverlapSpheres sees static colliders as OverlapSphere does: a layer written
// since the step counts at once, a moved transform (or a parent's) only after the next step.
TEST_F(PhysicsQueries, OverlapSpheresSeesStaticLayerWritesAtOnceAndMovesAtTheStep) {
    GameObject* row = Create("row", {});
    BoxCollider* a = Box("a", {0, 0, 0});
    a->transform()->SetParent(row->transform());
    BoxCollider* b = Box("b", {3, 0, 0});
    b->gameObject()->layer = 8;
    Steps(1);
    const float radii[] = {0.9f, 2.6f, 4};
    std::vector<SphereOverlap> rings;
    std::vector<Collider*> expected, actual;
    auto agree = [&](int mask, const char* all) {
        Physics::OverlapSpheres({-1, 0, 0}, radii, 3, mask, rings);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " radius " << radii[i]);
            Physics::OverlapSphere({-1, 0, 0}, radii[i], mask, expected);
            actual.clear();
            for (const SphereOverlap& hit : rings)
                if ((hit.circles >> i) & 1u) actual.push_back(hit.collider);
            EXPECT_EQ(actual, expected);
        }
        EXPECT_EQ(Names(expected), all);
    };
    agree(1 << 0, "a");
    b->gameObject()->layer = 0;
    a->gameObject()->layer = 8;
    agree(1 << 0, "b");
    agree(1 << 8, "a");
    // Moved away, the box still stands where the last step left it.
    row->transform()->SetPosition({-20, 0, 0});
    b->transform()->SetPosition({30, 0, 0});
    agree(Physics::kAllLayers, "ab");
    Steps(1);
    agree(Physics::kAllLayers, "");
    b->gameObject()->layer = 3;
    b->transform()->SetPosition({2, 0, 0});
    agree(1 << 3, "");
    Steps(1);
    agree(1 << 3, "b");
}

TEST_F(PhysicsQueries, OverlapSpheresTakesAtMostItsLimitOfCircles) {
    BuildRow();
    std::vector<float> radii(Physics::kMaxSpheres + 8, 0.1f);
    radii.back() = 20;  // past the limit: not searched
    std::vector<SphereOverlap> rings;
    EXPECT_EQ(Physics::OverlapSpheres({0, 0, 0}, radii.data(), static_cast<int>(radii.size()),
                                      Physics::kAllLayers, rings),
              1);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].circles, ~0u);
    EXPECT_EQ(Physics::OverlapSpheres({0, 0, 0}, nullptr, 3, Physics::kAllLayers, rings), 0);
}

}  // namespace
}  // namespace vorx::physicstest
