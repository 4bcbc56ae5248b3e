/*
 * Places, shows, drags and hides the ring around the base stick's own handling: each pointer
 * override deals with the ring first and then passes the event on to Joystick. Start has to run
 * before the first mode change, because it records the scene position that Fixed mode puts the
 * ring back to. Without a background the ring steps are skipped and the base stick still works.
 */
#include "game/control/variable_joystick.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"

namespace vorx {

void VariableJoystick::SetMoveThreshold(float value) {
    moveThreshold = std::fabs(value);
}

void VariableJoystick::Start() {
    Joystick::Start();
    // Read before SetMode, which in Fixed mode writes fixedPosition back to the ring.
    if (background) fixedPosition = background->anchoredPosition;
    SetMode(joystickType);
}

void VariableJoystick::SetMode(JoystickType type) {
    joystickType = type;
    if (!background) return;
    if (type == JoystickType::Fixed) {
        background->anchoredPosition = fixedPosition;
        background->gameObject()->SetActive(true);
    } else {
        background->gameObject()->SetActive(false);
    }
}

void VariableJoystick::OnPointerDown(PointerEventData& eventData) {
    if (Input::touchCount() != 1) return;
    if (joystickType != JoystickType::Fixed && background) {
        background->anchoredPosition = ScreenPointToAnchoredPosition(eventData.position);
        background->gameObject()->SetActive(true);
    }
    Joystick::OnPointerDown(eventData);
}

void VariableJoystick::HandleInput(float magnitude, Vec2 normalised, Vec2 radius,
                                   const Camera* camera) {
    // The ring is dragged along by the part of the pull beyond the threshold.
    if (joystickType == JoystickType::Dynamic && magnitude > moveThreshold && background) {
        // With threshold 1, a pull of 1.5 radii to the right and a radius of 100, beyond is 0.5
        // and the ring moves 50 to the right.
        const float beyond = magnitude - moveThreshold;
        background->anchoredPosition +=
            Vec2{normalised.x * beyond * radius.x, normalised.y * beyond * radius.y};
    }
    Joystick::HandleInput(magnitude, normalised, radius, camera);
}

void VariableJoystick::OnPointerUp(PointerEventData& eventData) {
    if (Input::touchCount() != 1) return;
    if (joystickType != JoystickType::Fixed && background)
        background->gameObject()->SetActive(false);
    Joystick::OnPointerUp(eventData);
}

}  // namespace vorx
