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

TEST_F(PhysicsContacts, TriggerCarriedByItsTransformMeetsOthersOnTheStepsItsFootprintDoes) {
    // A kinematic trigger written 0.14 units along x every step (a volume following a tank)
    // from x = -3 past a unit-sized neighbour at the origin. Enter and Exit come on the first
    // step its footprint overlaps, and the first it no longer does (Box2D's 0.01 polygon skin
    // counts as overlap).
    struct Case {
        const char* name;
        bool boxRig;      // a unit box trigger, else a sphere trigger of radius 0.5
        bool dynamic;     // the neighbour: a dynamic ball, else a static unit box
        float yaw;        // of the static box
        float z;          // of the rig's path
        int enter, exit;  // steps after which Enter and Exit have been heard
    };
    const Case cases[] = {
        {"sphere past a dynamic ball", false, true, 0, 0, 15, 29},
        {"sphere past a static box", false, false, 0, 0, 15, 29},
        {"sphere past a turned static box", false, false, 45, 0, 13, 31},
        {"box past a static box", true, false, 0, 0, 15, 29},
        {"box past a turned static box", true, false, 45, 0, 13, 31},
        // Their boxes overlap long before the shapes do.
        {"box past the corner of a turned static box", true, false, 45, 0.9f, 16, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics.SceneUnloading();
        scene().Clear();
        Take();
        GameObject* rig = Create("rig", {-3, 0, c.z});
        rig->AddComponent<Rigidbody>()->SetIsKinematic(true);
        if (c.boxRig) {
            rig->AddComponent<BoxCollider>()->SetIsTrigger(true);
        } else {
            rig->AddComponent<SphereCollider>()->SetIsTrigger(true);
        }
        Probe(rig);
        if (c.dynamic) {
            Ball("other", {0, 0, 0});
        } else {
            Box("other", {0, 0, 0})->transform()->SetEulerAngles({0, c.yaw, 0});
        }
        int entered = -1, exited = -1;
        for (int step = 1; step <= 45; ++step) {
            rig->transform()->SetPosition({-3 + 0.14f * static_cast<float>(step), 0, c.z});
            Steps(1);
            Events events = Take();
            if (CountOf(events, "rig.OnTriggerEnter:other") > 0) entered = step;
            if (CountOf(events, "rig.OnTriggerExit:other") > 0) exited = step;
        }
        EXPECT_EQ(entered, c.enter);
        EXPECT_EQ(exited, c.exit);
    }
}

TEST_F(PhysicsContacts, KinematicTriggerSeesStaticCollidersComeAndGoAroundIt) {
    // The trigger stays put (its transform rewritten every step) while buildings appear,
    // vanish and move next to it.
    GameObject* rig = Create("rig", {0, 0, 0});
    rig->AddComponent<Rigidbody>()->SetIsKinematic(true);
    rig->AddComponent<SphereCollider>()->SetRadius(1.0f);
    rig->GetComponent<SphereCollider>()->SetIsTrigger(true);
    Probe(rig);
    BoxCollider* far = Box("far", {30, 0, 0}, {2, 2, 2});
    auto step = [&] {
        rig->transform()->SetPosition({0, 0, 0});
        Steps(1);
        Events events = Take();
        std::sort(events.begin(), events.end());
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const std::string& e) {
                                        return e.find("Stay") != std::string::npos ||
                                               e.rfind("rig.", 0) != 0;
                                    }),
                     events.end());
        return events;
    };
    Steps(3);
    EXPECT_TRUE(step().empty());

    BoxCollider* house = Box("house", {1.5f, 0, 0}, {2, 2, 2});
    EXPECT_EQ(step(), Events{"rig.OnTriggerEnter:house"});
    house->SetEnabled(false);
    EXPECT_EQ(step(), Events{"rig.OnTriggerExit:house"});
    house->SetEnabled(true);
    EXPECT_EQ(step(), Events{"rig.OnTriggerEnter:house"});
    // Destroyed: the rig has no collider to name, and a new building in its place is met anew.
    Destroy(house->gameObject());
    EXPECT_TRUE(step().empty());
    EXPECT_EQ(physics.touchingPairCount(), 0);
    Box("shed", {-1.5f, 0, 0}, {2, 2, 2});
    EXPECT_EQ(step(), Events{"rig.OnTriggerEnter:shed"});
    // A building from far away moved in, and out again.
    far->transform()->SetPosition({0, 0, 1.5f});
    EXPECT_EQ(step(), Events{"rig.OnTriggerEnter:far"});
    far->transform()->SetPosition({0, 0, 30});
    EXPECT_EQ(step(), Events{"rig.OnTriggerExit:far"});
    // The rig itself goes far, where a building stands.
    Box("tower", {60, 0, 1.5f}, {2, 2, 2});
    rig->transform()->SetPosition({60, 0, 0});
    Steps(1);
    Events events = Take();
    EXPECT_EQ(CountOf(events, "rig.OnTriggerExit:shed"), 1);
    EXPECT_EQ(CountOf(events, "rig.OnTriggerEnter:tower"), 1);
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
