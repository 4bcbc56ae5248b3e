/*
 * Each physics step covers a fraction of the distance left to the player's position plus the
 * offset. Default and Enlarge change only the offset, so the camera glides to its new place.
 */
#include "game/presentation/camera_follow.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace vorx {

void CameraFollow::Awake() {
    offset = offsetDefault;
}

void CameraFollow::Default() {
    offset = offsetDefault;
}

void CameraFollow::Enlarge() {
    offset += scaleUpIncremental;
}

void CameraFollow::FixedUpdate() {
    if (!player) return;
    const Vec3 target = player->transform()->position() + offset;
    // A factor of 1 or more lands exactly on the target.
    const float t = std::min(Time::fixedDeltaTime() * lerpSpeed, 1.0f);
    // With a fixed step of 0.02 s and lerpSpeed 15, t is 0.3.
    transform()->SetPosition(Vec3::Lerp(transform()->position(), target, t));
}

}  // namespace vorx
