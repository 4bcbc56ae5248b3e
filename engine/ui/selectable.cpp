/*
 * Works out both answers afresh on each call, from the canvas groups and the current EventSystem.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"

namespace vorx {

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::AllowInteraction(transform());
}

bool Selectable::isFocused() const {
    const EventSystem* events = EventSystem::current();
    // Without a current EventSystem nothing counts as focused.
    return events && events->currentSelectedGameObject() == gameObject();
}

}  // namespace vorx
