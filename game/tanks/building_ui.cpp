/*
 * Hides its object a second after activation; the name registered in the constructor must match
 * the one invoked.
 */
#include "game/tanks/building_ui.h"

#include "engine/core/game_object.h"

namespace vorx {
namespace {
constexpr float kVisibleSeconds = 1.0f;
}

BuildingUI::BuildingUI() {
    RegisterInvoke<&BuildingUI::Disable>("Disable");
}

void BuildingUI::OnEnable() {
    Invoke("Disable", kVisibleSeconds);
}

void BuildingUI::Disable() {
    gameObject()->SetActive(false);
}

}  // namespace vorx
