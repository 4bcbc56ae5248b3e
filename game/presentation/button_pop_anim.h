#pragma once
// ButtonPopAnim: a button shrinks while it is pressed and springs back when released. The
// movement runs on unscaled time, so buttons keep animating while game time is stopped (end
// panels, pause). Enabling resets it to idle at full size, so a button hidden while pressed
// comes back whole.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/pointer_handler.h"

namespace vorx {

class RectTransform;
class Transform;

class ButtonPopAnim final : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    /// Scene-set: the object scaled; the component's own object when missing at creation.
    Ref<Transform> target;
    /// Animation on; while false the size never changes.
    bool isAnim = true;

    /// Takes the target, its rectangle and its released and pressed sizes.
    void Awake() override;
    /// Back to idle at the released size.
    void OnEnable() override;
    /// One approach step toward the pressed or the released size.
    void Update() override;
    /// Starts shrinking.
    void OnPointerDown(PointerEventData& eventData) override;
    /// Starts growing back.
    void OnPointerUp(PointerEventData& eventData) override;

    /// Shrinking toward the pressed size.
    bool scalingDown() const { return isScalingDown; }
    /// Growing back toward the released size.
    bool scalingUp() const { return isScalingUp; }
    /// The released size (target's local scale at creation).
    Vec3 defaultScale() const { return scaleDefault; }
    /// The pressed size.
    Vec3 downScale() const { return scaleDown; }

private:
    /// Moves target's local scale toward `goal`; false once it is within distCheck of it.
    bool Approach(Vec3 goal);

    float speed = 15;  // approach rate per second of unscaled time
    Ref<RectTransform> thisRect;
    Vec3 scaleDefault;
    Vec3 scaleDown;
    bool isScalingDown = false;
    bool isScalingUp = false;
    float distCheck = 0.025f;
    float scaleIncreaseValue = 0.15f;
};

}  // namespace vorx
