#pragma once
// What every control shares (Button, Slider, InputField): whether it takes input, and how it
// answers focus navigation — the arrow keys, a pad's d-pad or left stick, Enter and the pad's A.
//
// The EventSystem (event_system.h) keeps at most one focused control. A direction moves the
// focus to the nearest navigable control that way, Enter submits the focused one; a control
// may use a direction itself (a slider steps its value left and right). The renderer draws a
// ring around the focused control.

#include "engine/core/component.h"

namespace vorx {

/// A direction of focus navigation, on the screen (Up is toward the top edge).
enum class MoveDirection { Left, Right, Up, Down };

class Selectable : public Component {
public:
    /// Accepts input (presses, drags, submit).
    bool interactable = true;
    /// Focus navigation may land here. Off for controls that have a key of their own during
    /// play, so the keys that steer never give them the focus.
    bool navigable = true;
    /// A screen's main action (PLAY, RESUME, NEXT): with nothing focused, the first direction
    /// pressed focuses this control, when it can be reached, instead of entering from the edge.
    bool focusFirst = false;

    /// `interactable`, and no enabled CanvasGroup above (this object included) switches input
    /// off.
    bool IsInteractable() const;
    /// True while the EventSystem's focus is on this control's object.
    bool isFocused() const;

    /// Enter (or the pad's A) while focused: does what a click does.
    virtual void OnSubmit() {}
    /// A direction while focused; true when the control used it (the focus stays).
    virtual bool OnMove(MoveDirection /*direction*/) { return false; }
};

}  // namespace vorx
