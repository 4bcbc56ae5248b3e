#include "engine/audio/spatial.h"

#include <algorithm>
#include <cmath>

namespace vorx {

ListenerPose HearingPose(Vec3 position, Vec3 forward, Vec3 right, bool onGround, float groundY) {
    ListenerPose pose;
    pose.position = position;
    // Right in the ground plane: a camera rolled by a shake still hears left and right apart.
    Vec3 flatRight{right.x, 0, right.z};
    pose.right = flatRight.sqrMagnitude() > 1e-8f ? flatRight.normalized() : Vec3::right();
    if (onGround && forward.y < -1e-4f && position.y > groundY) {
        const float t = (groundY - position.y) / forward.y;
        pose.position = position + forward * t;
    }
    return pose;
}

float DistanceGain(float distance, float minDistance, float maxDistance) {
    minDistance = std::max(minDistance, 1e-3f);
    if (distance <= minDistance) return 1.0f;
    if (distance >= maxDistance) return 0.0f;
    const float fade = (maxDistance - distance) / (maxDistance - minDistance);
    return minDistance / distance * fade;
}

void PanGains(float pan, float& left, float& right) {
    constexpr float kQuarterPi = 0.78539816f;
    constexpr float kSqrt2 = 1.41421356f;
    pan = std::clamp(pan, -1.0f, 1.0f);
    const float angle = (pan + 1.0f) * kQuarterPi;  // 0 = left, pi/4 = centre, pi/2 = right
    left = std::min(1.0f, kSqrt2 * std::cos(angle));
    right = std::min(1.0f, kSqrt2 * std::sin(angle));
    // cos(pi/2) is a hair above 0 in floats: the far side is silent, not nearly so.
    if (left < 1e-6f) left = 0;
    if (right < 1e-6f) right = 0;
}

SpatialMix Spatialize(const ListenerPose& listener, Vec3 source, float minDistance,
                      float maxDistance) {
    SpatialMix mix;
    const Vec3 offset = source - listener.position;
    const float distance = offset.magnitude();
    mix.gain = DistanceGain(distance, minDistance, maxDistance);
    const float lateral = Vec3::Dot(offset, listener.right);
    mix.pan = std::clamp(lateral / std::max(distance, std::max(minDistance, 1e-3f)), -1.0f, 1.0f);
    PanGains(mix.pan, mix.left, mix.right);
    return mix;
}

int PitchToSemitones(float pitch) {
    if (!(pitch > 0)) return 0;
    pitch = std::min(pitch, 64.0f);  // far beyond the limit, and no infinity reaches lround
    const int s = static_cast<int>(std::lround(12.0 * std::log2(static_cast<double>(pitch))));
    return std::clamp(s, -24, 24);
}

}  // namespace vorx
