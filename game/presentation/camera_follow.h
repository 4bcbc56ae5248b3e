#pragma once
// CameraFollow: keeps the match camera at an offset from the local tank, easing it there every
// physics step. Each growth step of the tank pushes the offset further out (Enlarge); death
// brings it back (Default). The camera's rotation is left alone (the match start and the
// shakes own it).
//
// It eases in every frame, drawn or not, unlike the presentation components: the easing has
// memory (the camera lags the tank by its recent movement), which no catch-up after undrawn
// frames could rebuild, and one ease per step costs next to nothing.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class GameObject;

class CameraFollow final : public Component {
public:
    /// Scene-set: the object followed (the local tank).
    Ref<GameObject> player;
    /// Current offset from the followed object to the camera; offsetDefault at creation.
    Vec3 offset;
    /// Scene-set: added to `offset` at each growth step. The default keeps the 45-degree line
    /// of offsetDefault and widens it by one unit up and back per step.
    Vec3 scaleUpIncremental{0, 1, -1};
    /// Easing rate per second; the step's factor is fixedDeltaTime * lerpSpeed, at most 1.
    float lerpSpeed = 15;

    /// offset = offsetDefault (the local tank died).
    void Default();
    /// offset += scaleUpIncremental (the local tank grew).
    void Enlarge();
    /// The offset at creation and after a death: 11 units up and 11 back.
    Vec3 OffsetDefault() const { return offsetDefault; }

    void Awake() override;
    void FixedUpdate() override;

private:
    Vec3 offsetDefault{0, 11, -11};
};

}  // namespace vorx
