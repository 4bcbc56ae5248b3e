/*
 * Looks up the main camera on each enable, shares it with the canvas if there is one, and aims at
 * its position every update.
 */
#include "game/presentation/camera_look_at.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

namespace vorx {

void CameraLookAt::OnEnable() {
    // Without a main camera, cam becomes null and Update does nothing.
    cameraObj = Camera::main();
    cam = cameraObj ? cameraObj->transform() : nullptr;
    if (Canvas* canvas = gameObject()->GetComponent<Canvas>()) canvas->worldCamera = cameraObj;
}

void CameraLookAt::Update() {
    if (cam) transform()->LookAt(cam->position());
}

}  // namespace vorx
