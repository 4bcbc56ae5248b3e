#pragma once
// What a widget implements to hear about pointers, and what it is told.
//
// A component takes part by deriving from one or more of the handler interfaces next to
// Component. The event system (event_system.h) finds the receiver by walking up from the
// top-most raycast target under the pointer to the first object with an active and enabled
// component implementing the interface, and calls every such component on that object.
//
// For one pointer the calls come in this order:
//   press         OnPointerDown  (on the press receiver)
//   moved beyond the drag threshold
//                 OnBeginDrag, then OnDrag in the same frame (on the drag receiver)
//   moved again   OnDrag
//   lifted        OnPointerUp (press receiver), OnPointerClick (when lifted over the object
//                 that was pressed), OnEndDrag (when dragging)
// A drag receiver that is not the press receiver takes the press over: the press receiver
// gets OnPointerUp when the drag starts and no click follows.

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Camera;
class GameObject;

/// The widget a pointer is over.
struct RaycastResult {
    /// The raycast target hit (an Image's object); null when nothing.
    Ref<GameObject> gameObject;
    /// Sorting order of the canvas it belongs to.
    int sortingOrder = 0;
    /// Draw position among all widgets hit: larger is drawn later, on top.
    int depth = 0;
    /// Screen pixels.
    Vec2 screenPosition;
};

/// One pointer (a finger or the mouse as finger 0) as the handlers see it. Positions in screen
/// pixels, origin bottom-left.
struct PointerEventData {
    int pointerId = 0;
    /// Current position.
    Vec2 position;
    /// Movement since the previous event of this pointer.
    Vec2 delta;
    /// Where the pointer went down.
    Vec2 pressPosition;
    /// Beyond the drag threshold since the press.
    bool dragging = false;
    /// A release over the pressed object still counts as a click.
    bool eligibleForClick = false;
    /// What was hit at the press, and at the latest press or release (not updated by moves).
    RaycastResult pointerPressRaycast;
    RaycastResult pointerCurrentRaycast;
    /// The object hit at the press, before any handler search.
    Ref<GameObject> rawPointerPress;
    /// Receivers: of the press (down / up), of the drag, of the click.
    Ref<GameObject> pointerPress;
    Ref<GameObject> pointerDrag;
    Ref<GameObject> pointerClick;
    /// Camera of the canvas pressed; null for overlay canvases.
    Camera* pressEventCamera = nullptr;
};

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};

class IPointerDownHandler : public virtual IEventSystemHandler {
public:
    /// The pointer went down over this widget.
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

class IPointerUpHandler : public virtual IEventSystemHandler {
public:
    /// The pointer that went down on this widget was lifted (wherever it is now).
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

class IPointerClickHandler : public virtual IEventSystemHandler {
public:
    /// Pressed and lifted over this widget.
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

class IBeginDragHandler : public virtual IEventSystemHandler {
public:
    /// The pointer that went down here moved beyond the drag threshold.
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};

class IDragHandler : public virtual IEventSystemHandler {
public:
    /// The dragging pointer moved (also right after OnBeginDrag).
    virtual void OnDrag(PointerEventData& eventData) = 0;
};

class IEndDragHandler : public virtual IEventSystemHandler {
public:
    /// The dragging pointer was lifted.
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

}  // namespace vorx
