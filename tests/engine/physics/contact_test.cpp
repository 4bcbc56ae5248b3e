// Contact and trigger messages: who gets them, when, with what, and what callbacks may do.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "physics_fixture.h"

namespace vorx::physicstest {
namespace {

class PhysicsContacts : public PhysicsTest {};

TEST_F(PhysicsContacts, BallIntoStaticBoxEntersOnceStaysWhileTouchingAndExitsOnSeparation) {
    // The ball's collider sits on a child: both the child and the rigidbody's object hear it.
    GameObject* ball = Create("ball", {-3, 0.6f, 0});
    Rigidbody* rb = ball->AddComponent<Rigidbody>();
    GameObject* shell = Create("shell", {-3, 0.6f, 0}, ball);
    shell->AddComponent<SphereCollider>()->SetRadius(0.5f);
    Probe(ball);
    Probe(shell);
    Probe(Box("wall", {0, 2, 0}, {2, 4, 2})->gameObject());
    Steps(1);
    rb->SetVelocity({5, 0, 0});

    // Gap of 1.5 at 5 u/s: touching after about 15 steps.
    Steps(30);
    Events events = Take();
    EXPECT_EQ(CountOf(events, "ball.OnCollisionEnter:wall"), 1);
    EXPECT_EQ(CountOf(events, "shell.OnCollisionEnter:wall"), 1);
    EXPECT_EQ(CountOf(events, "wall.OnCollisionEnter:ball"), 1);  // named by its rigidbody
    int stays = CountOf(events, "wall.OnCollisionStay:ball");
    EXPECT_GE(stays, 10);
    EXPECT_EQ(CountOf(events, "ball.OnCollisionStay:wall"), stays);
    EXPECT_EQ(CountOf(events, "shell.OnCollisionStay:wall"), stays);
    auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e); };
    EXPECT_LT(at("wall.OnCollisionEnter:ball"), at("wall.OnCollisionStay:ball"));

    // Stopped at the face: the contact point lies on it, at the receiver's height.
    auto* probe = ball->GetComponent<ContactProbe>();
    ASSERT_EQ(probe->last.contactCount, 1);
    Vec3 p = probe->last.contacts[0].point;
    EXPECT_NEAR(p.x, -1.0f, 0.05f);
    EXPECT_NEAR(p.z, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(p.y, 0.6f);
    EXPECT_NEAR(probe->last.contacts[0].normal.x, -1.0f, 1e-3f);  // from the wall to the ball
    EXPECT_NEAR(rb->position().x, -1.5f, 0.05f);

    rb->SetVelocity({-5, 0, 0});
    Steps(5);
    events = Take();
    EXPECT_EQ(CountOf(events, "ball.OnCollisionExit:wall"), 1);
    EXPECT_EQ(CountOf(events, "shell.OnCollisionExit:wall"), 1);
    EXPECT_EQ(CountOf(events, "wall.OnCollisionExit:ball"), 1);
    Steps(5);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsContacts, GrowingWhileTouchingKeepsThePairAndItStillEnds) {
    // A tank pressed against a house levels up: its footprint is rebuilt mid-contact.
    Rigidbody* tank = Ball("tank", {-1.45f, 0, 0});
    Probe(tank->gameObject());
    Box("house", {0, 0, 0}, {2, 2, 2});
    Steps(3);
    Take();
    for (int i = 1; i <= 5; ++i) {
        tank->transform()->SetLocalScale(Vec3::one() * (1 + 0.05f * i));
        Steps(1);
    }
    Events events = Take();
    EXPECT_EQ(CountOf(events, "tank.OnCollisionStay:house"), 5);
    EXPECT_EQ(events.size(), 5u);

    tank->transform()->SetPosition({-6, 0, 0});
    tank->SetVelocity({});
    Steps(2);
    EXPECT_EQ(Take(), Events{"tank.OnCollisionExit:house"});
}

TEST_F(PhysicsContacts, EnterCarriesTheOtherSideAndTheImpactVelocity) {
    Rigidbody* rb = Ball("ball", {-2, 0, 0});
    ContactProbe* ballProbe = Probe(rb->gameObject());
    BoxCollider* wall = Box("wall", {0, 0, 0}, {2, 2, 2});
    ContactProbe* wallProbe = Probe(wall->gameObject());
    struct Seen {
        GameObject* gameObject;
        Collider* collider;
        Rigidbody* rigidbody;
        Vec3 relativeVelocity;
    };
    Seen atBall{}, atWall{};
    ballProbe->onCollisionEnter = [&](const Collision& c) {
        atBall = {c.gameObject, c.collider, c.rigidbody, c.relativeVelocity};
    };
    wallProbe->onCollisionEnter = [&](const Collision& c) {
        atWall = {c.gameObject, c.collider, c.rigidbody, c.relativeVelocity};
    };
    Steps(1);
    rb->SetVelocity({10, 0, 0});
    Steps(10);

    EXPECT_EQ(atBall.gameObject, wall->gameObject());
    EXPECT_EQ(atBall.collider, wall);
    EXPECT_EQ(atBall.rigidbody, nullptr);
    EXPECT_EQ(atWall.gameObject, rb->gameObject());
    EXPECT_EQ(atWall.rigidbody, rb);
    // The other side relative to this one, as it was before the solver stopped the ball.
    EXPECT_NEAR(atWall.relativeVelocity.x, 10.0f, 1e-3f);
    EXPECT_NEAR(atBall.relativeVelocity.x, -10.0f, 1e-3f);
}

TEST_F(PhysicsContacts, TriggerReportsEnterStayExitAndPushesNothing) {
    Rigidbody* rb = Ball("ball", {-3, 0, 0});
    Probe(rb->gameObject());
    BoxCollider* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
    zone->SetIsTrigger(true);
    Probe(zone->gameObject());
    Steps(1);
    rb->SetVelocity({5, 0, 0});
    Steps(60);  // through and out the other side

    Events events = Take();
    EXPECT_EQ(CountOf(events, "ball.OnTriggerEnter:zone"), 1);
    EXPECT_EQ(CountOf(events, "zone.OnTriggerEnter:ball"), 1);
    EXPECT_EQ(CountOf(events, "ball.OnTriggerExit:zone"), 1);
    EXPECT_EQ(CountOf(events, "zone.OnTriggerExit:ball"), 1);
    // Inside for 3 units of travel at 0.1 per step.
    EXPECT_NEAR(CountOf(events, "zone.OnTriggerStay:ball"), 29, 2);
    for (const std::string& e : events)
        EXPECT_EQ(e.find("OnCollision"), std::string::npos) << e;
    EXPECT_NEAR(rb->velocity().x, 5.0f, 1e-4f);
}

TEST_F(PhysicsContacts, KinematicTriggerMovedByItsTransformMeetsStaticColliders) {
    // Box2D pairs nothing with a kinematic body but dynamic ones; trigger volumes carried by a
    // kinematic body (a camera rig's) still have to see the city.
    GameObject* rig = Create("rig", {-4, 0, 0});
    rig->AddComponent<Rigidbody>()->SetIsKinematic(true);
    rig->AddComponent<SphereCollider>()->SetIsTrigger(true);
    Probe(rig);
    Probe(Box("house", {0, 0, 0}, {2, 2, 2})->gameObject());
    for (int i = 0; i < 80; ++i) {
        rig->transform()->Translate({0.1f, 0, 0});
        Steps(1);
    }
    Events events = Take();
    EXPECT_EQ(CountOf(events, "rig.OnTriggerEnter:house"), 1);
    EXPECT_EQ(CountOf(events, "house.OnTriggerEnter:rig"), 1);
    EXPECT_EQ(CountOf(events, "house.OnTriggerExit:rig"), 1);
    EXPECT_GT(CountOf(events, "rig.OnTriggerStay:house"), 15);
}

TEST_F(PhysicsContacts, LeavingTheWorldEndsThePairWithExitAtTheNextStep) {
    struct Case {
        const char* name;
        std::function<void(BoxCollider*)> leave;
        const char* wallHears;  // "" when the wall is gone
        const char* ballHears;
    };
    const Case cases[] = {
        {"collider disabled", [](BoxCollider* b) { b->SetEnabled(false); },
         "wall.OnCollisionExit:ball", "ball.OnCollisionExit:wall"},
        {"object deactivated", [](BoxCollider* b) { b->gameObject()->SetActive(false); },
         "wall.OnCollisionExit:ball", "ball.OnCollisionExit:wall"},
        {"object destroyed", [](BoxCollider* b) { Destroy(b->gameObject()); }, "",
         "ball.OnCollisionExit:-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics.SceneUnloading();
        scene().Clear();
        Rigidbody* rb = Ball("ball", {-1.4f, 0, 0});
        Probe(rb->gameObject());
        BoxCollider* wall = Box("wall", {0, 0, 0}, {2, 2, 2});
        Probe(wall->gameObject());
        Steps(3);
        ASSERT_EQ(physics.touchingPairCount(), 1);
        Take();

        c.leave(wall);
        engine.Step(0.001);  // a frame without a fixed step: the exit waits for the step
        EXPECT_TRUE(Take().empty());
        Steps(1);
        Events events = Take();
        EXPECT_EQ(events.size(), *c.wallHears ? 2u : 1u);
        EXPECT_EQ(CountOf(events, c.ballHears), 1);
        if (*c.wallHears) {
            EXPECT_EQ(CountOf(events, c.wallHears), 1);
        }
        EXPECT_EQ(physics.touchingPairCount(), 0);
        Steps(2);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(PhysicsContacts, CallbacksMayDestroyAndCreateObjectsMidDispatch) {
    Rigidbody* rb = Ball("missile", {-2, 0, 0});
    ContactProbe* probe = Probe(rb->gameObject());
    BoxCollider* wall = Box("wall", {0, 0, 0}, {2, 2, 2});
    Probe(wall->gameObject());
    Ref<GameObject> wallRef = wall->gameObject();
    int enters = 0;
    probe->onCollisionEnter = [&](const Collision& c) {
        ++enters;
        Destroy(c.gameObject);
        Destroy(rb->gameObject());
        // A new static collider right where the contact happened.
        auto* debris = scene().CreateGameObject("debris");
        debris->transform()->SetPosition(c.contacts[0].point);
        debris->AddComponent<SphereCollider>();
    };
    Steps(1);
    rb->SetVelocity({10, 0, 0});
    Steps(10);

    Events events = Take();
    EXPECT_EQ(enters, 1);
    // The wall still hears the contact that destroyed it.
    EXPECT_EQ(CountOf(events, "wall.OnCollisionEnter:missile"), 1);
    EXPECT_EQ(wallRef, nullptr);
    EXPECT_EQ(physics.rigidbodyCount(), 0);
    EXPECT_EQ(physics.colliderCount(), 1);
    EXPECT_EQ(physics.touchingPairCount(), 0);
    std::vector<Collider*> found;
    EXPECT_EQ(Physics::OverlapSphere({-1, 0, 0}, 0.1f, Physics::kAllLayers, found), 1);
}

TEST_F(PhysicsContacts, IgnoredLayersPassThroughAndTouchingPairsEnd) {
    Rigidbody* rb = Ball("ball", {-3, 0, 0});
    rb->gameObject()->layer = 9;
    Probe(rb->gameObject());
    BoxCollider* wall = Box("wall", {0, 0, 0}, {2, 2, 2});
    wall->gameObject()->layer = 8;
    Steps(1);
    rb->SetVelocity({5, 0, 0});
    Steps(20);
    EXPECT_EQ(CountOf(Take(), "ball.OnCollisionEnter:wall"), 1);

    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    rb->SetVelocity({5, 0, 0});
    Steps(40);
    Events events = Take();
    EXPECT_EQ(CountOf(events, "ball.OnCollisionExit:wall"), 1);
    EXPECT_EQ(CountOf(events, "ball.OnCollisionEnter:wall"), 0);
    EXPECT_GT(rb->position().x, 2.0f);  // went through

    // An object moved onto an ignored layer drops out of its pairs the same way.
    Physics::IgnoreLayerCollision(8, 9, false);
    Physics::IgnoreLayerCollision(10, 9);  // nothing is on layer 10 yet
    rb->transform()->SetPosition({-1.4f, 0, 0});
    rb->SetVelocity({});
    Steps(2);
    EXPECT_EQ(physics.touchingPairCount(), 1);
    Take();
    wall->gameObject()->layer = 10;
    Steps(2);
    EXPECT_EQ(CountOf(Take(), "ball.OnCollisionExit:wall"), 1);
}

}  // namespace
}  // namespace vorx::physicstest
