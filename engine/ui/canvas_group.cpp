/*
 * Walks from the transform up to the root; one enabled, non-interactable group on the way refuses
 * input, whatever nearer groups allow.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace vorx {

bool CanvasGroup::AllowInteraction(const Transform* t) {
    for (; t; t = t->parent()) {
        const CanvasGroup* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (g && g->enabled() && !g->interactable) return false;
    }
    return true;
}

}  // namespace vorx
