#pragma once
// CameraLookAtPlayer: turns an object (a tank's floating label) to face the main camera every
// frame. Like CameraLookAt, without touching any canvas.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Camera;
class Transform;

class CameraLookAtPlayer final : public PresentationComponent {
public:
    /// The camera's transform; overwritten with the main camera's whenever enabled.
    Ref<Transform> cam;

    void OnEnable() override;
    void Update() override;

private:
    Ref<Camera> cameraObj;
};

}  // namespace vorx
