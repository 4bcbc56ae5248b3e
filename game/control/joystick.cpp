#include "game/control/joystick.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "game/match/global.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

// Angle between two directions in degrees, 0 to 180.
float AngleDeg(Vec2 a, Vec2 b) {
    const float m = a.magnitude() * b.magnitude();
    if (m < 1e-12f) return 0;
    return std::acos(Mathf::Clamp(Vec2::Dot(a, b) / m, -1, 1)) * kRad2Deg;
}

float Sign(float v) {
    return v > 0 ? 1.0f : -1.0f;
}

}  // namespace

void Joystick::SetHandleRange(float value) {
    handleRange = std::fabs(value);
}

void Joystick::SetDeadZone(float value) {
    deadZone = std::fabs(value);
}

void Joystick::Start() {
    SetHandleRange(handleRange);
    SetDeadZone(deadZone);
    baseRect = gameObject()->GetComponent<RectTransform>();
    canvas = gameObject()->GetComponentInParent<Canvas>();
    if (!canvas) Debug::LogError("#Joystick: " + gameObject()->name + " is not inside a canvas");
    const Vec2 centre{0.5f, 0.5f};
    if (background) background->pivot = centre;
    if (handle) {
        handle->anchorMin = centre;
        handle->anchorMax = centre;
        handle->pivot = centre;
        handle->anchoredPosition = Vec2{};
    }
}

void Joystick::OnPointerDown(PointerEventData& eventData) {
    // A press has not moved from its own press position, so this never deflects the stick.
    OnDrag(eventData);
}

void Joystick::OnDrag(PointerEventData& eventData) {
    // Only a single finger that has left the tap zone steers.
    if (Vec2::Distance(eventData.pressPosition, eventData.position) <= Global::dragThreshold ||
        Input::touchCount() != 1)
        return;
    if (!canvas || !background) return;
    deltaMagnitude = eventData.delta.magnitude();
    // Overlay canvases need no camera; camera canvases do not catch pointers (event_system.h).
    cam = nullptr;
    // One layout pass gives both the ring's centre on the screen and its size.
    UiFrame ring;
    const bool laidOut = RectTransformUtility::FrameOf(background, ring);
    const Vec2 centre = laidOut ? ring.origin : Vec2{};
    const Vec2 radius = (laidOut ? ring.rect.size() : Vec2{}) * 0.5f;
    const float scale = canvas->scaleFactor;
    if (radius.x <= 0 || radius.y <= 0 || scale <= 0) return;
    const Vec2 offset = eventData.position - centre;
    input = {offset.x / (radius.x * scale), offset.y / (radius.y * scale)};
    FormatInput();
    HandleInput(input.magnitude(), input.normalized(), radius, cam);
    if (handle)
        handle->anchoredPosition = {input.x * radius.x * handleRange,
                                    input.y * radius.y * handleRange};
}

void Joystick::HandleInput(float magnitude, Vec2 normalised, Vec2 /*radius*/,
                           const Camera* /*cam*/) {
    if (magnitude > deadZone) {
        if (magnitude > 1) input = normalised;
    } else {
        input = Vec2{};
    }
}

void Joystick::FormatInput() {
    if (axisOptions == AxisOptions::Horizontal)
        input.y = 0;
    else if (axisOptions == AxisOptions::Vertical)
        input.x = 0;
}

float Joystick::SnapFloat(float value, AxisOptions snapAxis) const {
    if (value == 0) return value;
    if (axisOptions != AxisOptions::Both) return Sign(value);
    // Sectors around the stick's up direction: within 22.5 degrees of the vertical line the
    // horizontal axis reads 0; within 22.5 degrees of the horizontal line the vertical one does.
    const float angle = AngleDeg(input, Vec2{0, 1});
    if (snapAxis == AxisOptions::Horizontal)
        return angle < 22.5f || angle > 157.5f ? 0.0f : Sign(value);
    if (snapAxis == AxisOptions::Vertical)
        return angle > 67.5f && angle < 112.5f ? 0.0f : Sign(value);
    return value;
}

float Joystick::Horizontal() const {
    if (keyboardSteering && input == Vec2{}) {
        const Vec2 keys{Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical")};
        // Straight up from the keys leans a hair to the right: the tank reads an exact 0
        // heading as "no input", and a held key means drive.
        if (keys.x == 0 && keys.y > 0) return 1e-4f;
        return keys.normalized().x;
    }
    return snapX ? SnapFloat(input.x, AxisOptions::Horizontal) : input.x;
}

float Joystick::Vertical() const {
    if (keyboardSteering && input == Vec2{}) {
        const Vec2 keys{Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical")};
        return keys.normalized().y;
    }
    return snapY ? SnapFloat(input.y, AxisOptions::Vertical) : input.y;
}

void Joystick::OnPointerUp(PointerEventData& /*eventData*/) {
    // A second finger on the screen keeps the stick where it is.
    if (Input::touchCount() != 1) return;
    input = Vec2{};
    if (handle) handle->anchoredPosition = Vec2{};
}

void Joystick::OnBeginDrag(PointerEventData& /*eventData*/) {
    canShoot = false;
}

void Joystick::OnEndDrag(PointerEventData& /*eventData*/) {
    canShoot = true;
}

void Joystick::OnPointerClick(PointerEventData& /*eventData*/) {
    if (canShoot && playerUser) playerUser->Fire();
}

Vec2 Joystick::ScreenPointToAnchoredPosition(Vec2 screenPosition) const {
    Vec2 local;
    if (!background || !RectTransformUtility::ScreenPointToLocalPointInRectangle(
                           baseRect, screenPosition, cam, local))
        return Vec2{};
    // From the area's pivot to the ring's anchor point, which sits at anchorMax of the area.
    const Vec2 size = RectTransformUtility::RectSize(baseRect);
    const Vec2 anchor = background->anchorMax;
    const Vec2 pivot = baseRect->pivot;
    return {local.x - anchor.x * size.x + pivot.x * size.x,
            local.y - anchor.y * size.y + pivot.y * size.y};
}

}  // namespace vorx
