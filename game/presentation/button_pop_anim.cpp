/*
 * The pointer handlers only flip two flags; Update turns a set flag into scale steps through
 * Approach, whose result clears it once the goal is near. Awake must run first, since it captures
 * the two goal scales that OnEnable and the steps read.
 */
#include "game/presentation/button_pop_anim.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace vorx {

void ButtonPopAnim::Awake() {
    if (!target) target = transform();
    thisRect = target->gameObject()->GetComponent<RectTransform>();
    scaleDefault = target->localScale();
    // The same amount comes off each axis, whatever the scale: with 0.15, (1, 1, 1) becomes (0.85,
    // 0.85, 0.85).
    scaleDown = scaleDefault - Vec3{scaleIncreaseValue, scaleIncreaseValue, scaleIncreaseValue};
}

void ButtonPopAnim::OnEnable() {
    if (!thisRect) return;
    isScalingDown = false;
    isScalingUp = false;
    thisRect->transform()->SetLocalScale(scaleDefault);
}

void ButtonPopAnim::OnPointerDown(PointerEventData& /*eventData*/) {
    isScalingDown = true;
    isScalingUp = false;
}

void ButtonPopAnim::OnPointerUp(PointerEventData& /*eventData*/) {
    isScalingDown = false;
    isScalingUp = true;
}

void ButtonPopAnim::Update() {
    if (!isAnim || !target) return;
    if (isScalingDown) isScalingDown = Approach(scaleDown);
    if (isScalingUp) isScalingUp = Approach(scaleDefault);
}

bool ButtonPopAnim::Approach(Vec3 goal) {
    Transform* t = target.get();
    const Vec3 current = t->localScale();
    // Ends without snapping, so the scale can rest just under distCheck away from the goal.
    if (Vec3::Distance(current, goal) < distCheck) return false;
    // Vec3::Lerp caps the fraction at 1: a long frame lands on the goal, never past it.
    t->SetLocalScale(Vec3::Lerp(current, goal, Time::unscaledDeltaTime() * speed));
    return true;
}

}  // namespace vorx
