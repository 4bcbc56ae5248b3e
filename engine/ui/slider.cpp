/*
 * Turns pointer and direction input into a value from 0 to 1. Pointer events pass through ValueAt,
 * which maps a screen x to a share of the track, and then SetValue. Both setters end in Set, which
 * stores the value and refreshes the display before it calls listeners.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace vorx {

void Slider::SetValue(float v) {
    Set(v, true);
}

void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    // NaN would pass through the clamp and compare unequal even to itself, so it would count as a
    // change.
    if (std::isnan(v)) return;
    v = std::clamp(v, 0.0f, 1.0f);
    const bool changed = v != m_value;
    m_value = v;
    UpdateVisuals();
    if (!changed || !notify) return;
    // By index on a copy of each: a listener may add listeners (they wait for the next change).
    const size_t count = onValueChanged.size();
    for (size_t i = 0; i < count && i < onValueChanged.size(); ++i) {
        const auto call = onValueChanged[i];
        // Reads m_value at each call, so if a listener sets a new value, the listeners after it
        // receive that one.
        if (call) call(m_value);
    }
}

void Slider::UpdateVisuals() {
    if (RectTransform* handle = handleRect.get()) {
        handle->anchorMin.x = m_value;
        handle->anchorMax.x = m_value;
    }
    if (Image* fill = fillImage.get()) fill->SetFillAmount(m_value);
}

bool Slider::ValueAt(float screenX, float& out) const {
    UiFrame frame;
    if (!RectTransformUtility::FrameOf(gameObject()->GetComponent<RectTransform>(), frame))
        return false;
    const Rect track = frame.ScreenRect();
    if (track.width <= 0) return false;
    // On a track starting at 100 and 200 wide, a pointer at 245 with a grab offset of 5 gives (245
    // + 5 - 100) / 200 = 0.75.
    out = std::clamp((screenX + m_grabOffset - track.x) / track.width, 0.0f, 1.0f);
    return true;
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    // Cleared first, so a press on the bare track does not reuse the offset of an earlier grab.
    m_grabOffset = 0;
    // Taken by the handle: it keeps its place under the pointer.
    UiFrame handle;
    if (RectTransformUtility::FrameOf(handleRect.get(), handle) &&
        handle.ScreenRect().Contains(eventData.position))
        m_grabOffset = handle.ScreenRect().center().x - eventData.position.x;
    float v = 0;
    if (ValueAt(eventData.position.x, v)) SetValue(v);
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    float v = 0;
    if (ValueAt(eventData.position.x, v)) SetValue(v);
}

bool Slider::OnMove(MoveDirection direction) {
    if (direction != MoveDirection::Left && direction != MoveDirection::Right) return false;
    // A slider that takes no input still uses up Left and Right, so the focus stays.
    if (IsInteractable())
        SetValue(m_value + (direction == MoveDirection::Right ? keyStep : -keyStep));
    return true;
}

}  // namespace vorx
