#pragma once
// VariableJoystick: the on-screen stick with three placements of its base ring.
//
//   Fixed     the ring stays where the scene put it (fixedPosition) and is always shown;
//   Floating  the ring appears under the finger at each press and hides on release;
//   Dynamic   like Floating, and the ring follows a finger that pulls it further than
//             moveThreshold (in radii).

#include "game/control/joystick.h"

namespace vorx {

enum class JoystickType { Fixed = 0, Floating = 1, Dynamic = 2 };

class VariableJoystick final : public Joystick {
public:
    // --- Scene-set ----------------------------------------------------------------------
    /// Dynamic mode: deflection (in radii) beyond which the ring follows the finger.
    float moveThreshold = 1;
    JoystickType joystickType = JoystickType::Fixed;

    float MoveThreshold() const { return moveThreshold; }
    /// Stores the absolute value.
    void SetMoveThreshold(float value);
    /// Switches placement: Fixed puts the ring at fixedPosition and shows it; the others hide
    /// it until the next press. Call after Start (before, the ring's place is not known yet).
    void SetMode(JoystickType type);
    /// The ring's anchored position at start: where a Fixed stick stays.
    Vec2 FixedPosition() const { return fixedPosition; }

    /// The stick's start, then fixedPosition and the placement of joystickType.
    void Start() override;
    /// With one finger on the screen: shows the ring under it (Floating, Dynamic), then the
    /// stick's press.
    void OnPointerDown(PointerEventData& eventData) override;
    /// With one finger on the screen: hides the ring (Floating, Dynamic), then the stick's
    /// release.
    void OnPointerUp(PointerEventData& eventData) override;

protected:
    void HandleInput(float magnitude, Vec2 normalised, Vec2 radius, const Camera* cam) override;

private:
    Vec2 fixedPosition;
};

}  // namespace vorx
