#pragma once
// GameModeCanvasAnimation: closes a canvas shortly after its closing is requested, leaving the
// closing animation (a scene asset) time to play. The delay runs on game time, so at time
// scale 0 the canvas stays open until game time runs again.

#include "engine/core/component.h"

namespace vorx {

class GameModeCanvasAnimation final : public Component {
public:
    /// Seconds of game time between Closer() and Close().
    static constexpr float kCloseDelay = 0.15f;

    GameModeCanvasAnimation();

    /// Schedules Close() as the delayed call "Close" (bound to a control or animation event).
    void Closer();
    /// Deactivates this object.
    void Close();
};

}  // namespace vorx
