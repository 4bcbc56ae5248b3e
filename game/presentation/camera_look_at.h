#pragma once
// CameraLookAt: turns a world-space label (a canvas) to face the main camera every frame, and
// makes the main camera its canvas's world camera.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Camera;
class Transform;

class CameraLookAt final : public PresentationComponent {
public:
    /// The camera's transform; overwritten with the main camera's whenever enabled.
    Ref<Transform> cam;

    void OnEnable() override;
    void Update() override;

private:
    Ref<Camera> cameraObj;
};

}  // namespace vorx
