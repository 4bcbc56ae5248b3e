#include "game/presentation/active_setter.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/frontend/maintainer.h"
#include "game/presentation/button_pop_anim.h"

namespace vorx {
namespace {

// The shell's default dimmed colour, used while no shell is loaded (isolated widgets).
constexpr Color kFallbackDimmed = {1, 1, 1, 0.5f};

Color DimmedColor() {
    const Maintainer* shell = Maintainer::Instance.get();
    return shell ? shell->halfOpacityColor : kFallbackDimmed;
}

// Looks a missing part up on `go` and keeps it; null when the object has none.
template <class T>
T* Find(GameObject* go, Ref<T>& slot) {
    if (!slot) slot = go->GetComponent<T>();
    return slot.get();
}

}  // namespace

void ActiveSetter::SetState(bool willOpen) {
    GameObject* go = gameObject();
    if (Button* b = Find(go, button)) b->interactable = willOpen;
    if (Image* i = Find(go, image)) {
        i->color = willOpen ? Color::white() : DimmedColor();
        i->raycastTarget = willOpen;
    }
    if (ButtonPopAnim* p = Find(go, pop)) p->SetEnabled(willOpen);
    if (Text* t = Find(go, text)) t->color = willOpen ? defaultColor : DimmedColor();
}

}  // namespace vorx
