// Rigidbodies: forces, damping, kinematic mode, constraints, the transform <-> body sync, and the
// ground-plane mapping (height kept, yaw sign).

#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace vorx::physicstest {
namespace {

class PhysicsBodies : public PhysicsTest {};

TEST_F(PhysicsBodies, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float mass;
        float expected;  // velocity after one step from rest, for an argument of 6 along x
    };
    const Case cases[] = {
        {ForceMode::Impulse, 1, 6},
        {ForceMode::Impulse, 3, 2},  // v = J / m
        {ForceMode::VelocityChange, 3, 6},
        {ForceMode::Force, 2, 6 * 0.02f / 2},
        {ForceMode::Acceleration, 2, 6 * 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SCOPED_TRACE(c.mass);
        Rigidbody* rb = Ball("ball", {0, 0, 0});
        rb->SetMass(c.mass);
        Steps(1);
        rb->AddForce({6, 123, 0}, c.mode);  // height is not physics' business
        Steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
        EXPECT_EQ(rb->velocity().y, 0.0f);
        Destroy(rb->gameObject());
        Steps(1);
    }
}

TEST_F(PhysicsBodies, DragSlowsAndZeroDragKeepsSpeed) {
    Rigidbody* free = Ball("free", {0, 0, 0});
    Rigidbody* damped = Ball("damped", {0, 0, 10});
    damped->SetDrag(2);
    Steps(1);
    free->SetVelocity({4, 0, 0});
    damped->SetVelocity({4, 0, 0});
    Steps(50);
    EXPECT_NEAR(free->velocity().x, 4.0f, 1e-4f);
    // v *= 1 / (1 + dt * drag) each step.
    EXPECT_NEAR(damped->velocity().x, 4.0f * std::pow(1.0f / 1.04f, 50.0f), 1e-3f);
}

TEST_F(PhysicsBodies, KinematicBodyIgnoresForcesAndPushesWhatItMovesInto) {
    Rigidbody* pusher = Ball("pusher", {0, 0, 0});
    pusher->SetIsKinematic(true);
    Rigidbody* ball = Ball("ball", {1.5f, 0, 0});
    Steps(1);
    pusher->AddForce({10, 0, 0}, ForceMode::Impulse);
    pusher->SetVelocity({10, 0, 0});
    Steps(5);
    EXPECT_EQ(pusher->velocity(), Vec3{});
    EXPECT_NEAR(pusher->transform()->position().x, 0.0f, 1e-6f);

    // Travels to the target within one step, and the dynamic ball in the way is shoved.
    for (int i = 1; i <= 20; ++i) {
        pusher->MovePosition({0.1f * i, 0.25f, 0});
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pusher->transform()->position().y, 0.25f);
    EXPECT_GT(ball->transform()->position().x, 2.9f);
    EXPECT_EQ(pusher->velocity(), Vec3{});  // a move lasts one step
}

TEST_F(PhysicsBodies, TransformWriteTeleportsAndKeepsVelocity) {
    Rigidbody* rb = Ball("ball", {0, 0.6f, 0});
    Steps(1);
    rb->SetVelocity({1, 0, 0});
    Steps(1);
    rb->transform()->SetPosition({10, 0.6f, -5});
    Steps(1);
    EXPECT_NEAR(rb->position().x, 10.02f, 1e-4f);
    EXPECT_NEAR(rb->position().z, -5.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
    // The teleported ball lands in a static box and is pushed out of it, like any overlap.
    Box("house", {10, 0, -5}, {2, 2, 2});
    rb->transform()->SetPosition({10.2f, 0.6f, -5});
    rb->SetVelocity({});
    Steps(30);
    EXPECT_GT(rb->position().x, 1.45f + 10.0f - 0.1f);
}

TEST_F(PhysicsBodies, WriteBackKeepsHeightAndTiltAndTurnsWithPositiveYawTowardsPlusX) {
    Rigidbody* rb = Ball("tank", {0, 0.6f, 0});
    // Tilted forward by 10 degrees: the tilt is the transform's, the heading the body's.
    rb->transform()->SetRotation(Quat::Euler(10, 0, 0));
    Steps(1);
    rb->SetAngularVelocity({0, kPi / 2, 0});  // a quarter turn per second
    rb->SetAngularDrag(0);
    Steps(50);
    EXPECT_NEAR(rb->angularVelocity().y, kPi / 2, 1e-4f);
    Vec3 e = rb->transform()->eulerAngles();
    EXPECT_NEAR(e.y, 90.0f, 0.05f);
    EXPECT_NEAR(e.x, 10.0f, 0.05f);
    EXPECT_NEAR(rb->transform()->position().y, 0.6f, 1e-6f);
    Vec3 f = rb->transform()->forward();
    EXPECT_GT(f.x, 0.95f);  // yaw +90 faces +x
}

TEST_F(PhysicsBodies, MoveRotationEndsTheStepAtTheAngleAskedFor) {
    // A steered tank: frozen rotation, angular drag, driving while it turns; and a free body,
    // and a turn too large for one step, for comparison.
    struct Case {
        bool freeze;
        float angularDrag;
        float turnDeg;
    };
    const Case cases[] = {{true, 0, 7.2f}, {true, 5, -7.2f}, {true, 5, 170}, {false, 5, 7.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnDeg);
        SCOPED_TRACE(c.freeze);
        GameObject* go = Create("tank", {0, 0, 0});
        go->AddComponent<BoxCollider>()->SetSize({1, 1, 2});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetFreezeRotation(c.freeze);
        rb->SetAngularDrag(c.angularDrag);
        Steps(1);
        float yaw = 0;
        for (int i = 0; i < 5; ++i) {
            rb->SetVelocity({0, 0, 3});
            yaw += c.turnDeg;
            rb->MoveRotation(Quat::Euler(0, yaw, 0));
            Steps(1);
            EXPECT_NEAR(Mathf::DeltaAngle(go->transform()->eulerAngles().y, yaw), 0.0f, 1e-3f);
            EXPECT_NEAR(rb->velocity().z, 3.0f, 1e-4f) << "the turn leaves the velocity alone";
        }
        Steps(3);  // no turn asked for: none made
        EXPECT_NEAR(Mathf::DeltaAngle(go->transform()->eulerAngles().y, yaw), 0.0f, 1e-3f);
        Destroy(go);
        Steps(1);
    }
}

TEST_F(PhysicsBodies, ConstraintsFreezeTheGroundPlaneAxes) {
    Rigidbody* rb = Ball("ball", {0, 0, 0});
    rb->SetConstraints(kFreezePositionX | kFreezeRotationY);
    Steps(1);
    rb->AddForce({3, 0, 4}, ForceMode::VelocityChange);
    rb->AddTorque({0, 5, 0}, ForceMode::VelocityChange);
    Steps(10);
    EXPECT_NEAR(rb->position().x, 0.0f, 1e-6f);
    EXPECT_NEAR(rb->position().z, 0.8f, 1e-3f);
    EXPECT_NEAR(rb->transform()->eulerAngles().y, 0.0f, 1e-3f);
}

TEST_F(PhysicsBodies, ScaleChangeRebuildsTheFootprint) {
    // A static box and a dynamic one (growth by scaling is how tanks level up).
    BoxCollider* house = Box("house", {0, 0, 0});
    Rigidbody* tank = Ball("tank", {10, 0, 0});
    std::vector<Collider*> found;
    Steps(1);
    EXPECT_EQ(Physics::OverlapSphere({1.5f, 0, 0}, 0.1f, Physics::kAllLayers, found), 0);
    EXPECT_EQ(Physics::OverlapSphere({11.5f, 0, 0}, 0.1f, Physics::kAllLayers, found), 0);

    house->transform()->SetLocalScale({4, 1, 4});
    tank->transform()->SetLocalScale({4, 4, 4});
    Steps(1);
    ASSERT_EQ(Physics::OverlapSphere({1.5f, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
    EXPECT_EQ(found[0], house);
    ASSERT_EQ(Physics::OverlapSphere({11.5f, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
    EXPECT_EQ(found[0]->attachedRigidbody(), tank);
    EXPECT_FLOAT_EQ(tank->mass(), 1.0f);  // the mass stays what was set
}

TEST_F(PhysicsBodies, ChildCollidersFollowTheirBodyAndGoStaticWithoutIt) {
    GameObject* tank = Create("tank", {0, 0, 0});
    Rigidbody* rb = tank->AddComponent<Rigidbody>();
    // A box 2 units ahead of the tank's origin.
    BoxCollider* nose = Box("nose", {0, 0, 2}, Vec3::one(), tank);
    Steps(1);
    EXPECT_EQ(nose->attachedRigidbody(), rb);

    tank->transform()->SetEulerAngles({0, 90, 0});
    Steps(1);
    std::vector<Collider*> found;
    EXPECT_EQ(Physics::OverlapSphere({2, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 2}, 0.1f, Physics::kAllLayers, found), 0);

    // Without the body the collider stays where it is, as a static one.
    rb->SetEnabled(false);
    EXPECT_EQ(nose->attachedRigidbody(), nullptr);
    EXPECT_EQ(Physics::OverlapSphere({2, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
    rb->SetEnabled(true);
    EXPECT_EQ(nose->attachedRigidbody(), rb);
}

TEST_F(PhysicsBodies, WorldStartsEmptyAfterASceneReload) {
    engine.SetSceneBuilder([&](Scene&) {
        Ball("ball", {-3, 0, 0});
        Probe(Box("wall", {0, 0, 0}, {2, 2, 2})->gameObject());
    });
    engine.LoadScene(0);
    Steps(1);
    EXPECT_EQ(physics.rigidbodyCount(), 1);
    EXPECT_EQ(physics.colliderCount(), 2);
    scene().Find("ball")->GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    Steps(30);
    EXPECT_EQ(CountOf(Take(), "wall.OnCollisionEnter:ball"), 1);

    engine.LoadScene(0);  // between frames: at once
    EXPECT_EQ(physics.rigidbodyCount(), 1);
    EXPECT_EQ(physics.colliderCount(), 2);
    EXPECT_EQ(physics.touchingPairCount(), 0);
    scene().Find("ball")->GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    Steps(30);
    Events events = Take();
    EXPECT_EQ(CountOf(events, "wall.OnCollisionEnter:ball"), 1);
    EXPECT_EQ(CountOf(events, "wall.OnCollisionExit:ball"), 0);
}

}  // namespace
}  // namespace vorx::physicstest
