#pragma once
// TargetFollow: pins this object to another at a fixed world offset, every frame (rotation
// untouched). The see-through volume of CameraRayControl rides on the local tank this way.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Transform;

class TargetFollow final : public Component {
public:
    /// Scene-set: the object followed; nothing moves while it is missing.
    Ref<Transform> target;
    /// Scene-set: world offset from the target.
    Vec3 offset;

    void Update() override;
};

}  // namespace vorx
