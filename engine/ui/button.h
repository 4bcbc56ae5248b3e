#pragma once
// A clickable widget: runs its onClick list when pressed and released over it, or when Enter
// (the pad's A) is pressed while it has the focus.
//
// The Button catches nothing itself: an Image with raycastTarget on its object (or a child)
// is what the pointer hits. A click counts only while the button is interactable and every
// CanvasGroup above it is interactable too.

#include <functional>
#include <vector>

#include "engine/ui/pointer_handler.h"
#include "engine/ui/selectable.h"

namespace vorx {

/// An ordered list of callbacks, run by Invoke (a button's onClick).
class ClickEvent {
public:
    using Listener = std::function<void()>;

    /// Appends `listener`; it runs after those added before it.
    void AddListener(Listener listener);
    /// Drops every listener (safe from inside one of them: the running call completes).
    void RemoveAllListeners();
    /// Listeners added.
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }
    /// Runs the listeners in order. Listeners added meanwhile wait for the next Invoke.
    void Invoke();

private:
    std::vector<Listener> m_listeners;
    uint32_t m_generation = 0;  // bumped by RemoveAllListeners, so a running Invoke stops
};

class Button final : public Selectable,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
public:
    /// Run on every accepted click.
    ClickEvent onClick;

    /// True between a press on the button and the release of that pointer.
    bool isPressed() const { return m_pressed; }
    /// Clicks from code (autopilot, tests), with the same checks as a pointer click.
    void Click();

    /// Marks the button pressed (when interactable).
    void OnPointerDown(PointerEventData& eventData) override;
    /// Ends the pressed state.
    void OnPointerUp(PointerEventData& eventData) override;
    /// Runs onClick, with the checks of Click().
    void OnPointerClick(PointerEventData& eventData) override;
    /// Enter on the focused button: Click().
    void OnSubmit() override { Click(); }
    /// A hidden button is no longer pressed.
    void OnDisable() override { m_pressed = false; }

private:
    bool m_pressed = false;
};

}  // namespace vorx
