#include "engine/ui/canvas.h"

#include <algorithm>

#include "engine/core/game_object.h"

namespace vorx {
namespace {

// Process-wide, like the scene's lifecycle calls that fill it: a canvas is listed from its
// OnEnable to its OnDisable, and destruction and scene clears always disable first.
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

// Objects get increasing instance ids as they are created: the id is the creation order.
bool CreatedBefore(const Canvas* a, const Canvas* b) {
    return a->gameObject()->GetInstanceID() < b->gameObject()->GetInstanceID();
}

}  // namespace

const std::vector<Canvas*>& Canvas::ActiveCanvases() {
    return Registry();
}

void Canvas::OnEnable() {
    std::vector<Canvas*>& list = Registry();
    list.insert(std::upper_bound(list.begin(), list.end(), this, CreatedBefore), this);
}

void Canvas::OnDisable() {
    std::vector<Canvas*>& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace vorx
