// The camera rig: the follow camera's easing, growth and reset; labels facing the camera; the
// object pinned to a target; buildings turning see-through inside the camera's volume.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"
#include "fixtures/presenting_screen.h"
#include "game/presentation/camera_follow.h"
#include "game/presentation/camera_look_at.h"
#include "game/presentation/camera_look_at_player.h"
#include "game/presentation/camera_ray_control.h"
#include "game/presentation/target_follow.h"

namespace vorx {
namespace {

// Exercises the camera components on a small engine with a manual clock and a physics world,
// without loading the game scene. Tests build a few objects through Create, advance time with
// Steps and compare the resulting transforms or materials with values worked out by hand. The
// see-through tests mostly call the trigger methods directly to check the swap rules, and the last
// one lets physics report the overlaps while TargetFollow carries the volume along with a tank.
constexpr double kStep = 0.02;  // one frame of this length runs exactly one physics step

// Compares each axis on its own against an absolute tolerance. Callers pass a looser one where a
// position is only approached over many steps or a direction is normalized.
void ExpectNear(Vec3 a, Vec3 b, const std::string& what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class Rig : public ::testing::Test {
protected:
    // The engine is given the address of a member, which is already built here because members are
    // constructed before the constructor body runs.
    Rig() : engine(std::make_unique<ManualClock>()) { engine.AddSystem(&physics); }

    GameObject* Create(const std::string& name, Vec3 position = {}) {
        GameObject* go = engine.scene().CreateGameObject(name);
        go->transform()->SetPosition(position);
        return go;
    }
    // Each call advances one kStep, so n is also the number of physics steps.
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kStep);
    }

    Engine engine;
    PhysicsWorld physics;  // after the engine: goes first
    // Built from the engine, so it has to be declared after it.
    PresentingScreen screen{engine};
};

// --- CameraFollow ------------------------------------------------------------------------------

TEST_F(Rig, FollowEasesTowardsTheTankEveryPhysicsStep) {
    struct Case {
        float lerpSpeed;
        float afterOne, afterTwo;  // share of the way covered
    };
    // The share per step is lerpSpeed times 0.02, capped at 1. For 15 that is 0.3, and the second
    // step covers 0.3 of the remaining 0.7, so 0.3 + 0.21 = 0.51.
    const Case cases[] = {
        {15, 0.3f, 0.51f},
        {25, 0.5f, 0.75f},
        {50, 1, 1},   // factor exactly 1
        {500, 1, 1},  // factor above 1 lands on the target, no overshoot
    };
    for (const Case& c : cases) {
        const Vec3 start{0, 20, -30};
        const Quat tilt = Quat::Euler(48, 0, 0);
        GameObject* tank = Create("tank", {10, 0, 4});
        GameObject* cam = Create("camera", start);
        cam->transform()->SetRotation(tilt);
        auto* follow = cam->AddComponent<CameraFollow>();
        follow->player = tank;
        follow->lerpSpeed = c.lerpSpeed;
        // The target is {10, 11, -7}. At lerpSpeed 15 the first step therefore takes the camera
        // from {0, 20, -30} to {3, 17.3, -23.1}.
        const Vec3 target = Vec3{10, 0, 4} + Vec3{0, 11, -11};
        ExpectNear(follow->offset, {0, 11, -11}, "offset at creation");
        Steps(1);
        const std::string what = "lerpSpeed " + std::to_string(c.lerpSpeed);
        ExpectNear(cam->transform()->position(), Vec3::LerpUnclamped(start, target, c.afterOne),
                   what);
        Steps(1);
        ExpectNear(cam->transform()->position(), Vec3::LerpUnclamped(start, target, c.afterTwo),
                   what);
        // Compared exactly, because following changes the position only and must leave the tilt
        // alone.
        EXPECT_EQ(cam->transform()->rotation(), tilt) << what;
        // Both objects go before the next case creates its own pair, and the extra step runs the
        // engine once after the destruction.
        engine.scene().Destroy(cam);
        engine.scene().Destroy(tank);
        Steps(1);
    }
}

TEST_F(Rig, FollowOffsetGrowsWithEachStepAndDeathResetsIt) {
    GameObject* tank = Create("tank", {-4, 0, 7});
    GameObject* cam = Create("camera");
    auto* follow = cam->AddComponent<CameraFollow>();
    follow->player = tank;
    follow->scaleUpIncremental = {0, 2, -3};
    for (int i = 0; i < 3; ++i)
        follow->Enlarge();
    // Each growth step adds {0, 2, -3} to the offset: 11 + 3 * 2 = 17 and -11 - 3 * 3 = -20.
    ExpectNear(follow->offset, {0, 17, -20}, "three growth steps");
    // Easing covers a share of the remaining distance each step, so the camera comes close to the
    // target without having to hit it exactly. That is why the check below is looser.
    Steps(100);
    ExpectNear(cam->transform()->position(), Vec3{-4, 17, -13}, "settled behind the grown tank",
               1e-3f);
    // Drops all growth at once, not one step of it. The camera then settles at z = 7 - 11 = -4.
    follow->Default();
    ExpectNear(follow->offset, {0, 11, -11}, "after death");
    Steps(100);
    ExpectNear(cam->transform()->position(), Vec3{-4, 11, -4}, "settled at the default", 1e-3f);
    // Switched off until the match starts: the camera stays where it is.
    follow->SetEnabled(false);
    // An enabled camera would now head for {50, 11, 39}, so any reaction would be easy to see.
    tank->transform()->SetPosition({50, 0, 50});
    Steps(10);
    ExpectNear(cam->transform()->position(), Vec3{-4, 11, -4}, "disabled");
}

// --- Labels and pinned objects -----------------------------------------------------------------

TEST_F(Rig, LabelsFaceTheMainCamera) {
    // Without a main camera nothing turns.
    GameObject* early = Create("early", {1, 0, 1});
    auto* earlyLook = early->AddComponent<CameraLookAtPlayer>();
    Steps(1);
    EXPECT_EQ(earlyLook->cam.get(), nullptr);
    EXPECT_EQ(early->transform()->rotation(), Quat::identity());

    GameObject* camGo = Create("camera", {0, 10, -10});
    // The tag has to be in place before the label and its components are created, because they are
    // expected to hold the main camera before any step has run.
    camGo->tag = Camera::kMainCameraTag;
    auto* camera = camGo->AddComponent<Camera>();

    GameObject* label = Create("label", {5, 0, 5});
    auto* canvas = label->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    // Added after the Canvas on the same object, whose worldCamera it is expected to fill in as
    // well.
    auto* look = label->AddComponent<CameraLookAt>();
    GameObject* tag = Create("tag", {-3, 1, 2});
    tag->AddComponent<CameraLookAtPlayer>();
    EXPECT_EQ(canvas->worldCamera.get(), camera);
    EXPECT_EQ(look->cam.get(), camGo->transform());

    Steps(1);
    for (GameObject* go : {label, tag}) {
        // The forward axis must point at the camera, not away from it. For the label that is {-5,
        // 10, -15}, or about {-0.27, 0.53, -0.80} when normalized.
        const Vec3 towards = (camGo->transform()->position() - go->transform()->position());
        ExpectNear(go->transform()->forward(), towards.normalized(), go->name, 1e-3f);
    }
    // Re-enabling takes the main camera again, whatever was set meanwhile.
    look->cam = tag->transform();
    look->SetEnabled(false);
    look->SetEnabled(true);
    EXPECT_EQ(look->cam.get(), camGo->transform());
    // This component was first enabled when there was no main camera, and switching it off and on
    // makes it look again.
    early->GetComponent<CameraLookAtPlayer>()->SetEnabled(false);
    early->GetComponent<CameraLookAtPlayer>()->SetEnabled(true);
    EXPECT_EQ(earlyLook->cam.get(), camGo->transform());
}

TEST_F(Rig, TargetFollowPinsAtAnOffsetAndKeepsItsRotation) {
    GameObject* tank = Create("tank", {1, 2, 3});
    GameObject* pinned = Create("pinned", {9, 9, 9});
    const Quat turn = Quat::Euler(0, 30, 0);
    pinned->transform()->SetRotation(turn);
    auto* follow = pinned->AddComponent<TargetFollow>();
    follow->offset = {0, 0, -5.5f};
    // With no target set, a step must leave the object where it was created.
    Steps(1);
    ExpectNear(pinned->transform()->position(), {9, 9, 9}, "no target yet");
    follow->target = tank->transform();
    Steps(1);
    // The offset is added along world axes: 3 - 5.5 = -2.5. Turned with the object's 30 degrees,
    // it would also shift x by 2.75.
    ExpectNear(pinned->transform()->position(), {1, 2, -2.5f}, "pinned");
    tank->transform()->SetPosition({-6, 0, 0});
    Steps(1);
    ExpectNear(pinned->transform()->position(), {-6, 0, -5.5f}, "follows");
    EXPECT_EQ(pinned->transform()->rotation(), turn);
}

// --- See-through buildings ---------------------------------------------------------------------

const Material kBrick{Color{0.8f, 0.3f, 0.2f}, false, true, 2};
// Differs from kBrick in colour and variant, so restoring the two materials in the wrong order is
// noticed.
const Material kRoof{Color{0.2f, 0.2f, 0.2f}, false, true, 0};

bool Same(const Material& a, const Material& b) {
    return a.color == b.color && a.transparent == b.transparent && a.lit == b.lit &&
           a.variant == b.variant;
}

class SeeThrough : public Rig {
protected:
    SeeThrough() {
        control = Create("volume")->AddComponent<CameraRayControl>();
        // Differs from both building materials in every field that Same compares, so a partly
        // copied material cannot pass as either look.
        control->fakeMat = Material{Color{1, 1, 1, 0.25f}, true, false, 7};
    }
    /// A building with a two-material renderer and a footprint collider.
    BoxCollider* Building(const std::string& name, const std::string& tagName, int layer,
                          Vec3 position = {}) {
        GameObject* go = Create(name, position);
        go->tag = tagName;
        go->layer = layer;
        auto* r = go->AddComponent<MeshRenderer>();
        r->materials = {kBrick, kRoof};
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({2, 4, 2});
        return box;
    }
    // The size is tested first, which keeps the indexing in range when the list has been swapped
    // for a single material.
    bool LooksOriginal(const Collider* c) {
        const auto& m = c->gameObject()->GetComponent<MeshRenderer>()->materials;
        return m.size() == 2 && Same(m[0], kBrick) && Same(m[1], kRoof);
    }
    // A swap replaces the whole list with one material, however many the building had.
    bool LooksSeeThrough(const Collider* c) {
        const auto& m = c->gameObject()->GetComponent<MeshRenderer>()->materials;
        return m.size() == 1 && Same(m[0], control->fakeMat);
    }
    CameraRayControl* control;
};

TEST_F(SeeThrough, OnlyMarkedBuildingsSwapAndLeavingRestoresThem) {
    struct Case {
        const char* name;
        const char* tag;
        int layer;
        bool swaps;
    };
    // Name, tag and layer each decide on their own: the first row passes all three, and the next
    // three each break one. The last row shows that a "-" at the front does not count.
    const Case cases[] = {
        {"block", "dest", 8, true},
        {"block-", "dest", 8, false},  // a trailing "-" never turns see-through
        {"block", "dest", 0, false},
        {"block", "Destructible", 8, false},
        {"-block", "dest", 8, true},
    };
    for (const Case& c : cases) {
        BoxCollider* b = Building(c.name, c.tag, c.layer);
        control->OnTriggerEnter(*b);
        EXPECT_EQ(LooksSeeThrough(b), c.swaps) << c.name << " " << c.tag << " " << c.layer;
        EXPECT_EQ(control->IsSeeThrough(b->gameObject()->GetInstanceID()), c.swaps) << c.name;
        // Also called for buildings that never swapped, where leaving must change nothing.
        control->OnTriggerExit(*b);
        EXPECT_TRUE(LooksOriginal(b)) << c.name << " " << c.tag << " " << c.layer;
        EXPECT_EQ(control->seeThroughCount(), 0);
    }
}

TEST_F(SeeThrough, EnteringTwiceStoresOnceAndLeavingRestoresTheFirstLook) {
    BoxCollider* b = Building("block", "dest", 8);
    BoxCollider* other = Building("other", "dest", 8);
    control->OnTriggerEnter(*b);
    // If the second entry stored the current look, leaving would bring back the see-through
    // material instead of the original pair.
    control->OnTriggerEnter(*b);
    control->OnTriggerExit(*other);  // never entered: untouched
    EXPECT_EQ(control->seeThroughCount(), 1);
    EXPECT_TRUE(LooksOriginal(other));
    control->OnTriggerExit(*b);
    EXPECT_TRUE(LooksOriginal(b));
    // Nothing is stored for this building any more, so a second exit must not alter it.
    control->OnTriggerExit(*b);
    EXPECT_TRUE(LooksOriginal(b));
}

TEST_F(SeeThrough, TheVolumeRidingOnTheTankSwapsWhatItPassesThrough) {
    GameObject* tank = Create("tank", {0, 0, 0});
    GameObject* volume = control->gameObject();
    auto* body = volume->AddComponent<Rigidbody>();
    // The volume is placed by TargetFollow and not by forces, so the body is kinematic.
    body->SetIsKinematic(true);
    auto* zone = volume->AddComponent<BoxCollider>();
    zone->SetSize(CameraRayControl::kSuggestedVolumeSize);
    zone->SetIsTrigger(true);
    auto* pin = volume->AddComponent<TargetFollow>();
    pin->target = tank->transform();
    pin->offset = CameraRayControl::kSuggestedVolumeOffset;

    BoxCollider* behind = Building("behind", "dest", 8, {1, 0, -6});  // between tank and camera
    BoxCollider* ahead = Building("ahead", "dest", 8, {0, 0, 12});
    Steps(3);
    EXPECT_TRUE(LooksSeeThrough(behind));
    EXPECT_TRUE(LooksOriginal(ahead));
    // Puts the building at z = 12 at 12 - 18 = -6 from the tank, the same distance behind it as
    // the first building had. The first one is now at -24 and out of the volume.
    tank->transform()->SetPosition({0, 0, 18});
    Steps(3);
    EXPECT_TRUE(LooksOriginal(behind));
    EXPECT_TRUE(LooksSeeThrough(ahead));
    // Only the building now inside is stored, so the entry of the one left behind was removed.
    EXPECT_EQ(control->seeThroughCount(), 1);
}

}  // namespace
}  // namespace vorx
