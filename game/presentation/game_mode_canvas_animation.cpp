/*
 * Closer schedules Close by name through Invoke, relying on the constructor having registered that
 * name; Close then deactivates the object.
 */
#include "game/presentation/game_mode_canvas_animation.h"

#include "engine/core/game_object.h"

namespace vorx {

GameModeCanvasAnimation::GameModeCanvasAnimation() {
    RegisterInvoke<&GameModeCanvasAnimation::Close>("Close");
}

void GameModeCanvasAnimation::Closer() {
    Invoke("Close", kCloseDelay);
}

void GameModeCanvasAnimation::Close() {
    gameObject()->SetActive(false);
}

}  // namespace vorx
