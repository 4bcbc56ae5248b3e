/*
 * Turns a mesh's local box into a world-space axis-aligned one, worked out afresh from the
 * transform on each call.
 */
#include "engine/render/mesh_renderer.h"

#include <cmath>

#include "engine/core/transform.h"

namespace vorx {

Bounds MeshRenderer::bounds() const {
    const Transform* t = transform();
    Vec3 scale = t->lossyScale();
    Quat rot = t->rotation();
    Vec3 half = {localBounds.size.x * 0.5f * std::fabs(scale.x),
                 localBounds.size.y * 0.5f * std::fabs(scale.y),
                 localBounds.size.z * 0.5f * std::fabs(scale.z)};
    // The box's axes in world space; the enclosing box sums their absolute components.
    Vec3 ax = rot * Vec3{half.x, 0, 0};
    Vec3 ay = rot * Vec3{0, half.y, 0};
    Vec3 az = rot * Vec3{0, 0, half.z};
    // A unit cube at scale 1 turned 45 degrees about y gets 0.354 + 0.354 on x and z, so its box
    // grows to about 1.41 there.
    Vec3 ext = {std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    Vec3 c = t->TransformPoint(localBounds.center);
    return {c, ext * 2.0f};
}

}  // namespace vorx
