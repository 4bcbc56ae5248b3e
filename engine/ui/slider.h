#pragma once
// A horizontal slider: a value from 0 (left) to 1 (right) shown by a handle along a track.
//
// The slider's own rectangle is the track: the handle's centre travels from its left edge to its
// right edge. As with a Button, an Image with raycastTarget on the slider's object or a child
// (the track, the handle) is what the pointer hits. A press on the track moves the handle under
// the pointer; a press on the handle keeps the point where it was taken, so grabbing it does
// not make it jump. Dragging then moves the value with the pointer. While it has the focus,
// Left and Right (arrows, d-pad, stick) step the value by `keyStep`.
//
// Display: handleRect's anchors (x) are set to the value, fillImage's fill amount is the value;
// both follow every change, from the pointer, keys or code.

#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/pointer_handler.h"
#include "engine/ui/selectable.h"

namespace vorx {

class Image;
class RectTransform;

class Slider final : public Selectable, public IPointerDownHandler, public IDragHandler {
public:
    /// Scene-set: the handle, a child of the slider; its x anchors follow the value.
    Ref<RectTransform> handleRect;
    /// Scene-set, optional: an Image with a Horizontal fill drawn up to the value.
    Ref<Image> fillImage;
    /// Change of one key press (or one repeat of a held direction).
    float keyStep = 0.1f;
    /// Called in order with the new value after every change (never for SetValueWithoutNotify).
    std::vector<std::function<void(float)>> onValueChanged;

    /// The value, 0..1.
    float value() const { return m_value; }
    /// Sets the value (clamped to 0..1; NaN ignored) and calls onValueChanged when it changed.
    void SetValue(float v);
    /// Sets the value and the display without calling anyone (showing a value set elsewhere).
    void SetValueWithoutNotify(float v);

    /// Takes the pointer: the value jumps under it (unless the handle was pressed).
    void OnPointerDown(PointerEventData& eventData) override;
    /// Follows the pointer.
    void OnDrag(PointerEventData& eventData) override;
    /// Left and Right step the value; Up and Down move the focus on.
    bool OnMove(MoveDirection direction) override;

private:
    /// The value under screen point `screenX` (the grab offset applied).
    bool ValueAt(float screenX, float& out) const;
    void Set(float v, bool notify);
    void UpdateVisuals();

    float m_value = 0;
    // Screen pixels from the pointer to the handle's centre, kept from the press.
    float m_grabOffset = 0;
};

}  // namespace vorx
