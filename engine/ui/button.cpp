#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace vorx {

void ClickEvent::AddListener(Listener listener) {
    m_listeners.push_back(std::move(listener));
}

void ClickEvent::RemoveAllListeners() {
    m_listeners.clear();
    ++m_generation;
}

void ClickEvent::Invoke() {
    const uint32_t generation = m_generation;
    const size_t count = m_listeners.size();
    for (size_t i = 0; i < count && generation == m_generation; ++i) {
        // A copy: the listener may add or remove listeners, which moves or frees the list.
        Listener call = m_listeners[i];
        if (call) call();
    }
}

void Button::Click() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerDown(PointerEventData& /*eventData*/) {
    m_pressed = IsInteractable();
}

void Button::OnPointerUp(PointerEventData& /*eventData*/) {
    m_pressed = false;
}

void Button::OnPointerClick(PointerEventData& /*eventData*/) {
    Click();
}

}  // namespace vorx
