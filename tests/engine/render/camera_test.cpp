// The camera: projections between world, viewport and screen, rays, and which camera is main.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"

namespace vorx {
namespace {

// Compares each component against an absolute `eps`, not the distance between the points. A
// mismatch doesn't stop the test, so the remaining table rows still run and `what` names the
// failing one.
void ExpectNear(Vec3 a, Vec3 b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class CameraTest : public ::testing::Test {
protected:
    // The screen size is static and outlives a fixture, so it is set on the way in and restored on
    // the way out. Otherwise the 100x100 or 0x0 of one test would leak into the next.
    CameraTest() : engine(std::make_unique<ManualClock>()) { Screen::SetSize(720, 1280); }
    ~CameraTest() override { Screen::SetSize(720, 1280); }

    // `euler` is in degrees. With `main` false the object stays untagged, so `Camera::main()`
    // passes over it.
    Camera* MakeCamera(const char* name, Vec3 pos, Vec3 euler, bool main = true) {
        GameObject* go = engine.scene().CreateGameObject(name);
        if (main) go->tag = Camera::kMainCameraTag;
        go->transform()->SetPositionAndRotation(pos, Quat::Euler(euler));
        return go->AddComponent<Camera>();
    }

    Engine engine;
};

TEST_F(CameraTest, ProjectsKnownPoints) {
    // A square screen and a 90-degree view: at depth d the view spans -d..d on both axes.
    Screen::SetSize(100, 100);
    Camera* cam = MakeCamera("cam", {0, 0, 0}, {0, 0, 0});
    cam->fieldOfView = 90;
    struct Case {
        const char* what;
        Vec3 world, viewport;
    };
    // With this view, viewport x is 0.5 + x / (2 * depth): -10 at depth 5 gives 0.5 - 1 = -0.5, so
    // nothing is clamped to 0..1. Behind the camera the negative depth flips the side: 1 at depth
    // -1 gives 0.5 - 0.5 = 0.
    const Case cases[] = {
        {"centre", {0, 0, 5}, {0.5f, 0.5f, 5}},
        {"right edge", {5, 0, 5}, {1, 0.5f, 5}},
        {"bottom edge", {0, -5, 5}, {0.5f, 0, 5}},
        {"corner, nearer", {-2, 2, 2}, {0, 1, 2}},
        {"beyond the left edge", {-10, 0, 5}, {-0.5f, 0.5f, 5}},
        {"behind, mirrored", {1, 0, -1}, {0, 0.5f, -1}},
    };
    for (const Case& c : cases) {
        ExpectNear(cam->WorldToViewportPoint(c.world), c.viewport, 1e-5f, c.what);
        ExpectNear(cam->WorldToScreenPoint(c.world),
                   {c.viewport.x * 100, c.viewport.y * 100, c.viewport.z}, 1e-3f, c.what);
    }
    // The camera plane itself stays finite.
    const Vec3 v = cam->WorldToViewportPoint({1, 1, 0});
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(CameraTest, AspectComesFromTheScreen) {
    Camera* cam = MakeCamera("cam", {0, 0, 0}, {0, 0, 0});
    EXPECT_FLOAT_EQ(cam->aspect(), 720.0f / 1280.0f);
    // Portrait 60-degree view: the right edge at depth 10 is tan(30) * 10 * 9 / 16 away.
    const float edge = std::tan(30 * kDeg2Rad) * 10 * 720.0f / 1280.0f;
    EXPECT_NEAR(cam->WorldToScreenPoint({edge, 0, 10}).x, 720, 1e-2f);
    Screen::SetSize(1280, 720);
    // `fieldOfView` is vertical, so the wider screen widens the view and the same point moves
    // inwards: 0.5 + 0.5 * 0.5625 * 0.5625 is about 0.658.
    EXPECT_NEAR(cam->WorldToViewportPoint({edge, 0, 10}).x,
                0.5f + 0.5f * (720.0f / 1280) * (720.0f / 1280), 1e-5f);
    // A screen without height must give an aspect of 1, not the result of 0 / 0.
    Screen::SetSize(0, 0);
    EXPECT_EQ(cam->aspect(), 1);
}

TEST_F(CameraTest, ConversionsRoundTrip) {
    // The match camera: above and behind, pitched down 48 degrees.
    Camera* cam = MakeCamera("cam", {3, 11, -11}, {48, 20, 0});
    // The last point lies about 3 units behind the camera, so the round trip must keep the sign of
    // the depth carried in z.
    const Vec3 worlds[] = {{3, 0, 0}, {-20, 0, 15}, {40, 5, 60}, {3, 11, -5}, {0, -2, -30}};
    for (const Vec3& w : worlds) {
        ExpectNear(cam->ViewportToWorldPoint(cam->WorldToViewportPoint(w)), w, 1e-3f, "viewport");
        ExpectNear(cam->ScreenToWorldPoint(cam->WorldToScreenPoint(w)), w, 1e-3f, "screen");
    }
    const Vec3 viewports[] = {{0, 0, 1}, {1, 1, 30}, {0.25f, 0.8f, 12}, {1.5f, -0.5f, 4}};
    for (const Vec3& v : viewports) {
        ExpectNear(cam->WorldToViewportPoint(cam->ViewportToWorldPoint(v)), v, 1e-4f, "back");
        ExpectNear(cam->ScreenToViewportPoint(cam->ViewportToScreenPoint(v)), v, 1e-5f, "px");
    }
}

TEST_F(CameraTest, ScreenPointToRayStartsOnTheNearPlaneAndPassesThroughThePixel) {
    Camera* cam = MakeCamera("cam", {0, 11, -11}, {48, 0, 0});
    const Ray centre = cam->ScreenPointToRay({360, 640, 0});
    ExpectNear(centre.direction, cam->transform()->forward(), 1e-5f, "centre direction");
    ExpectNear(centre.origin, cam->transform()->position() + cam->transform()->forward() * 0.3f,
               1e-4f, "centre origin");
    const Vec3 pixel{100, 1200, 0};
    const Ray r = cam->ScreenPointToRay(pixel);
    EXPECT_NEAR(r.direction.magnitude(), 1, 1e-5f);
    const Vec3 far = cam->ScreenToWorldPoint({pixel.x, pixel.y, 25});
    // The depth of 25 is measured along the camera's forward axis, while this ray is slanted, so
    // the distance along it differs. Projecting onto the unit direction finds the ray's closest
    // point to `far`, which equals `far` only if the ray passes through it.
    const float along = Vec3::Dot(far - r.origin, r.direction);
    ExpectNear(r.GetPoint(along), far, 1e-3f, "through the pixel");
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = MakeCamera("other", {}, {}, false);
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera("a", {}, {});
    Camera* b = MakeCamera("b", {}, {});
    EXPECT_EQ(Camera::main(), a);
    // The untagged camera is listed too; the tag matters only to `main()`.
    EXPECT_EQ(Camera::allCameras().size(), 3u);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    a->SetEnabled(true);  // enabled again: now after b
    EXPECT_EQ(Camera::main(), b);
    // Deactivating the object takes its camera out of the running just as disabling the component
    // does, leaving `a` as the only candidate.
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), a);
    engine.scene().Destroy(a->gameObject());
    engine.Step(0.02);
    EXPECT_EQ(Camera::main(), nullptr);
    // `other` was enabled first and never switched off, so it still leads the list.
    EXPECT_EQ(Camera::allCameras().front(), other);
}

}  // namespace
}  // namespace vorx
