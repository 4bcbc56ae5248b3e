/*
 * Awake caches the rectangle, and Start overwrites its anchored position when the tall-screen flag
 * is set and both rectangles exist.
 */
#include "game/presentation/over_y_phone_rect.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "game/match/global.h"

namespace vorx {

void OverYPhoneRect::Awake() {
    thisRect = gameObject()->GetComponent<RectTransform>();
}

void OverYPhoneRect::Start() {
    if (!Global::isOverYPhone || !thisRect || !overYRectTransform) return;
    thisRect->anchoredPosition = overYRectTransform->anchoredPosition;
}

}  // namespace vorx
