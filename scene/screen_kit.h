#pragma once
// The small toolkit the screen builders (menu, HUD, end screens, overlays) share: widgets made
// in one call with their place, look and binding, for a 720 x 1280 portrait canvas (anchors keep
// them in place on any other size). A control is built together with what it calls, so a
// reader sees a button and its wiring in one place.

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/ui/text.h"

namespace vorx {

class Button;
class GameObject;
class Slider;
class Image;
class RectTransform;
class Scene;
class Transform;

namespace ui {

inline constexpr Color kGold = Color::FromHex(0xFFD54F);
inline constexpr Color kPanel = Color::FromHex(0x0D1B3A, 0.86f);
inline constexpr Color kChip = Color::FromHex(0x0D1B3A, 0.55f);
inline constexpr Color kPale = Color::FromHex(0xE3F2FD);
inline constexpr Color kGreen = Color::FromHex(0x43D17A);
inline constexpr Color kIndigo = Color::FromHex(0x5C6BC0);
inline constexpr Color kGrey = Color::FromHex(0x78909C);
inline constexpr Color kRed = Color::FromHex(0xEF5350);
inline constexpr Color kWarn = Color::FromHex(0xFF8A80);

/// Where a widget sits: one anchor point, its pivot, the offset from the anchor and its size,
/// in canvas pixels.
struct Placement {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position;
    Vec2 size{100, 100};
};

/// An empty widget (a RectTransform) under `parent`.
GameObject* Node(Scene& s, std::string name, Transform* parent, bool active = true);
/// Places `go`'s rectangle.
RectTransform* Place(GameObject* go, const Placement& p);
/// Makes `go` fill its parent, `inset` pixels in from every edge.
RectTransform* Stretch(GameObject* go, float inset = 0);

/// How a text looks.
struct Font {
    int size = 30;
    TextAnchor align = TextAnchor::MiddleCenter;
    Color color = Color::white();
    /// Shrink to fit the box (names, long lines).
    bool fit = false;
};

/// A text widget.
Text* Label(Scene& s, std::string name, Transform* parent, const Placement& p, std::string text,
            const Font& font = {});
/// A text widget that fills its parent.
Text* FillLabel(Scene& s, std::string name, Transform* parent, std::string text,
                const Font& font = {});
/// A picture. Decorative pictures let presses through; `catchesPresses` makes it a target.
Image* Picture(Scene& s, std::string name, Transform* parent, const Placement& p,
               std::string sprite, Color color, bool catchesPresses = false);

/// How a button looks.
struct ButtonLook {
    std::string sprite = "pill";
    Color color = kGreen;
    std::string caption;
    int captionSize = 40;
    Color captionColor = Color::white();
};

/// A button: its picture catches the pointer, it pops when pressed, and `onClick` (when given)
/// runs on every accepted click. The caption (when given) is its child "Caption".
Button* MakeButton(Scene& s, std::string name, Transform* parent, const Placement& p,
                   const ButtonLook& look, std::function<void()> onClick);

/// A horizontal slider (value 0..1): its own rectangle catches the pointer and is the handle's
/// travel; children "Track", "Fill" (filled up to the value) and "Handle". `onChange` (when
/// given) runs with every new value.
Slider* MakeSlider(Scene& s, std::string name, Transform* parent, const Placement& p,
                   std::function<void(float)> onChange);

/// A full-screen dimming backdrop that swallows presses meant for what lies below.
Image* Backdrop(Scene& s, Transform* parent, Color color = Color::FromHex(0x000000, 0.55f));

}  // namespace ui
}  // namespace vorx
