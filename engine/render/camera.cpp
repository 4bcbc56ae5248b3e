/*
 * Keeps the list of enabled cameras and converts points between world, camera, viewport and screen
 * space. Enabling, disabling and destroying a camera all edit one shared list, which the main
 * camera lookup walks in order. Each conversion is a chain of small steps through viewport space,
 * so screen points and rays follow the same projection maths, and all of them read the current
 * Screen size and transform on every call.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace vorx {
namespace {

// Cameras enabled now, in the order they were enabled.
std::vector<Camera*>& registry() {
    static std::vector<Camera*> cameras = [] {
        std::vector<Camera*> fresh;
        fresh.reserve(8);
        return fresh;
    }();
    return cameras;
}

void Forget(Camera* camera) {
    auto& cams = registry();
    cams.erase(std::remove(cams.begin(), cams.end(), camera), cams.end());
}

// Depth used for the projection: points in the camera plane would divide by zero.
float SafeDepth(float z) {
    // Keeps the sign, so points just behind the camera still project mirrored: 0 becomes 1e-6 and
    // -1e-9 becomes -1e-6.
    constexpr float kMin = 1e-6f;
    if (std::fabs(z) >= kMin) return z;
    return z < 0 ? -kMin : kMin;
}

}  // namespace

Camera::~Camera() {
    // Covers a camera destroyed while still listed; without this the list would hold a dangling
    // pointer. Forgetting an absent camera does nothing.
    Forget(this);
}

void Camera::OnEnable() {
    // Removing first prevents a duplicate entry when a listed camera is enabled again; it moves to
    // the end instead.
    Forget(this);
    registry().push_back(this);
}

void Camera::OnDisable() {
    Forget(this);
}

Camera* Camera::main() {
    for (Camera* c : registry())
        if (c->gameObject()->CompareTag(kMainCameraTag)) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() {
    return registry();
}

int Camera::pixelWidth() const {
    return Screen::width();
}

int Camera::pixelHeight() const {
    return Screen::height();
}

float Camera::aspect() const {
    const int w = Screen::width(), h = Screen::height();
    return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

float Camera::HalfHeightAtUnit() const {
    return std::tan(fieldOfView * kDeg2Rad * 0.5f);
}

Vec3 Camera::WorldToCameraPoint(Vec3 world) const {
    const Transform* t = transform();
    return t->rotation().inverse() * (world - t->position());
}

Vec3 Camera::CameraToWorldPoint(Vec3 local) const {
    const Transform* t = transform();
    return t->position() + t->rotation() * local;
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec3 c = WorldToCameraPoint(world);
    // With a 60 degree field of view and depth 10 the half height is about 5.77, so a camera-space
    // y of 5.77 gives viewport y 1. The returned z stays the unadjusted depth.
    const float halfHeight = HalfHeightAtUnit() * SafeDepth(c.z);
    const float halfWidth = halfHeight * aspect();
    return {0.5f + 0.5f * c.x / halfWidth, 0.5f + 0.5f * c.y / halfHeight, c.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    const float halfHeight = HalfHeightAtUnit() * viewport.z;
    const float halfWidth = halfHeight * aspect();
    return CameraToWorldPoint(
        {(viewport.x - 0.5f) * 2 * halfWidth, (viewport.y - 0.5f) * 2 * halfHeight, viewport.z});
}

Vec3 Camera::ViewportToScreenPoint(Vec3 viewport) const {
    return {viewport.x * static_cast<float>(pixelWidth()),
            viewport.y * static_cast<float>(pixelHeight()), viewport.z};
}

Vec3 Camera::ScreenToViewportPoint(Vec3 screen) const {
    const float w = static_cast<float>(std::max(1, pixelWidth()));
    const float h = static_cast<float>(std::max(1, pixelHeight()));
    return {screen.x / w, screen.y / h, screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(Vec3 viewport) const {
    const Vec3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    const Vec3 dir = (onNear - transform()->position()).normalized();
    // With a near distance of 0 the near point is the camera position itself and gives no
    // direction, so the forward axis stands in.
    return {onNear, dir.sqrMagnitude() > 0 ? dir : transform()->forward()};
}

Ray Camera::ScreenPointToRay(Vec3 screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

}  // namespace vorx
