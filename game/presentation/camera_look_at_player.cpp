/*
 * Caches the main camera's transform on each enable and aims this object at it every update;
 * without a camera the rotation is left alone.
 */
#include "game/presentation/camera_look_at_player.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"

namespace vorx {

void CameraLookAtPlayer::OnEnable() {
    cameraObj = Camera::main();
    cam = cameraObj ? cameraObj->transform() : nullptr;
}

void CameraLookAtPlayer::Update() {
    if (cam) transform()->LookAt(cam->position());
}

}  // namespace vorx
