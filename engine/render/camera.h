#pragma once
// A perspective camera: what the renderer draws from, and the conversions between world,
// viewport and screen points that game code uses (indicators, labels, the on-screen stick).
//
// The camera looks along its transform's forward (+z), with +x to the right and +y up
// (left-handed, like the world). Spaces:
//   viewport: x and y from 0 (left / bottom) to 1 (right / top), z the distance in world units
//             in front of the camera along its forward (negative behind it);
//   screen:   the viewport times Screen::width() x Screen::height() pixels, origin bottom-left.
// A point behind the camera projects through the camera, so its x and y come out mirrored; a
// point in the camera's own plane (z = 0) lands far outside the viewport.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Transform;

/// A half-line: origin and unit direction.
struct Ray {
    Vec3 origin;
    Vec3 direction;
    /// The point `distance` world units along the ray.
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera final : public Component {
public:
    /// Tag that makes a camera the main one.
    static constexpr const char* kMainCameraTag = "MainCamera";

    /// Vertical field of view in degrees.
    float fieldOfView = 60;
    /// Near and far clip distances in world units.
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    /// Layers drawn (bit per GameObject layer).
    int cullingMask = ~0;
    /// Colour the frame is cleared to.
    Color backgroundColor = Color::FromHex(0x314D79);
    /// What the camera keeps in sight (scene-set: the local tank). Particles in front of it are
    /// cleared in a soft circle around its place on screen (about twice the size of its meshes),
    /// so it stays readable while effects show around it. Null (the default, or once
    /// the target is destroyed or inactive) keeps nothing clear.
    Ref<Transform> focus;

    /// The first enabled camera, in the order they were enabled, whose object is tagged
    /// "MainCamera"; nullptr when there is none.
    static Camera* main();
    /// Every enabled camera, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();

    /// Width / height of the screen (1 when the screen has no size).
    float aspect() const;
    /// Screen width in pixels (Screen::width()).
    int pixelWidth() const;
    /// Screen height in pixels (Screen::height()).
    int pixelHeight() const;

    /// World point -> camera space (x right, y up, z forward; scale of the transform ignored).
    Vec3 WorldToCameraPoint(Vec3 world) const;
    /// Camera space -> world point.
    Vec3 CameraToWorldPoint(Vec3 local) const;
    /// World point -> viewport point (see the header comment).
    Vec3 WorldToViewportPoint(Vec3 world) const;
    /// Viewport point (z: distance in front of the camera) -> world point.
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    /// World point -> screen pixels (z: distance in front of the camera).
    Vec3 WorldToScreenPoint(Vec3 world) const;
    /// Screen pixels (z: distance in front of the camera) -> world point.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    /// Viewport point -> screen pixels (z kept).
    Vec3 ViewportToScreenPoint(Vec3 viewport) const;
    /// Screen pixels -> viewport point (z kept).
    Vec3 ScreenToViewportPoint(Vec3 screen) const;
    /// The ray from the near plane through screen point `screen` (pixels; z ignored).
    Ray ScreenPointToRay(Vec3 screen) const;
    /// The ray from the near plane through viewport point `viewport` (z ignored).
    Ray ViewportPointToRay(Vec3 viewport) const;

    /// Joins allCameras() (last).
    void OnEnable() override;
    /// Leaves allCameras().
    void OnDisable() override;
    ~Camera() override;

private:
    /// tan(fieldOfView / 2): half the viewport height at distance 1.
    float HalfHeightAtUnit() const;
};

}  // namespace vorx
