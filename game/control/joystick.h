#pragma once
// Joystick: the on-screen stick that steers the local tank; a tap on it fires.
//
// Placed on a screen-space area of the match canvas: the object carries a RectTransform (the
// touch area), an Image with raycastTarget on (may be fully transparent) so it catches the
// finger, and this component. `background` is the base ring, a child of the area; `handle`, the
// knob, is a child of the ring placed relative to its centre.
//
// The stick reacts only while exactly one finger is on the screen, and only once that finger
// has moved more than Global::dragThreshold pixels from where it went down, so a tap never
// steers. A tap without a drag fires the `playerUser` tank.
//
// Scene-set values are the public fields below; Start() normalises them. On desktop the
// keyboard axes (WASD / arrows) steer while no finger deflects the stick (keyboardSteering).

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/pointer_handler.h"

namespace vorx {

class Camera;
class Canvas;
class PlayerBase;
class RectTransform;

/// Which axes a stick reports.
enum class AxisOptions { Both = 0, Horizontal = 1, Vertical = 2 };

class Joystick : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // --- Scene-set ----------------------------------------------------------------------
    /// How far the knob travels, as a multiple of the ring's radius (made non-negative).
    float handleRange = 1;
    /// Deflections of this length or less read as zero (made non-negative).
    float deadZone = 0;
    AxisOptions axisOptions = AxisOptions::Both;
    /// Report the horizontal / vertical axis as -1, 0 or 1.
    bool snapX = false;
    bool snapY = false;
    /// The base ring.
    Ref<RectTransform> background;
    /// The knob.
    Ref<RectTransform> handle;
    /// The tank a tap fires: the local tank.
    Ref<PlayerBase> playerUser;
    /// Desktop: keyboard axes steer while the stick itself is at rest.
    bool keyboardSteering = true;

    // --- Read by the local tank every physics step ----------------------------------------
    /// Horizontal deflection, -1 to 1 (snapped when snapX).
    float Horizontal() const;
    /// Vertical deflection, -1 to 1 (snapped when snapY).
    float Vertical() const;
    /// (Horizontal(), Vertical()).
    Vec2 Direction() const { return {Horizontal(), Vertical()}; }

    // --- Properties -------------------------------------------------------------------------
    float HandleRange() const { return handleRange; }
    /// Stores the absolute value.
    void SetHandleRange(float value);
    float DeadZone() const { return deadZone; }
    /// Stores the absolute value.
    void SetDeadZone(float value);
    bool SnapX() const { return snapX; }
    void SetSnapX(bool value) { snapX = value; }
    bool SnapY() const { return snapY; }
    void SetSnapY(bool value) { snapY = value; }
    /// (`AxisOptions` is the enum's name in C++, hence Get/Set.)
    AxisOptions GetAxisOptions() const { return axisOptions; }
    void SetAxisOptions(AxisOptions value) { axisOptions = value; }
    /// The deflection before snapping and before the keyboard is consulted.
    Vec2 rawInput() const { return input; }
    /// A tap may fire (false from the start of a drag to its end).
    bool CanShoot() const { return canShoot; }

    /// canShoot = true (for scene events).
    void OpenCanShoot() { canShoot = true; }

    // --- Engine and event-system callbacks ----------------------------------------------------
    /// Normalises the scene values, takes the rectangle and canvas, centres ring and knob.
    void Start() override;
    /// Handled as a drag from the press position: a press alone never deflects.
    void OnPointerDown(PointerEventData& eventData) override;
    /// Deflects, once the finger is out of the tap zone and alone on the screen.
    void OnDrag(PointerEventData& eventData) override;
    /// Back to rest, unless another finger is on the screen.
    void OnPointerUp(PointerEventData& eventData) override;
    /// A drag is no tap: canShoot = false.
    void OnBeginDrag(PointerEventData& eventData) override;
    /// canShoot = true (delivered after the release's click).
    void OnEndDrag(PointerEventData& eventData) override;
    /// A tap fires playerUser.
    void OnPointerClick(PointerEventData& eventData) override;

protected:
    /// Turns the raw deflection into `input`: zero inside the dead zone, unit length beyond 1.
    /// `radius` is the ring's half size in canvas units.
    virtual void HandleInput(float magnitude, Vec2 normalised, Vec2 radius, const Camera* cam);
    /// Drops the axis axisOptions does not report.
    void FormatInput();
    /// -1, 0 or 1 for `value` on `snapAxis` (see SnapFloat in the .cpp).
    float SnapFloat(float value, AxisOptions snapAxis) const;
    /// `screenPosition` as an anchored position of the ring inside the touch area; (0, 0) when
    /// the point cannot be mapped into the area.
    Vec2 ScreenPointToAnchoredPosition(Vec2 screenPosition) const;

    Ref<RectTransform> baseRect;  // this object's rectangle, taken at start
    Ref<Canvas> canvas;           // nearest enclosing canvas, taken at start
    const Camera* cam = nullptr;  // the canvas's camera; null for overlay canvases

private:
    bool canShoot = true;
    Vec2 input;
    float deltaMagnitude = 0;  // movement of the last accepted drag event (kept for inspection)
};

}  // namespace vorx
