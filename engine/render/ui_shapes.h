#pragma once
// How the renderer draws a named sprite and rich text: the procedural shapes it knows and the
// `<color=#RRGGBB>` markup. Pure functions, shared by the GPU backend and its tests.

#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace vorx {

/// Shapes the UI shader draws (values are shared with the shader).
enum class UiShape : int {
    Rect = 0,
    RoundedRect = 1,
    Circle = 2,
    Ring = 3,
    Arrow = 4,
    Star = 5,
    Glyph = 6,
    Crown = 7
};

struct SpriteShape {
    UiShape shape = UiShape::Rect;
    /// Corner radius (rounded rectangles) or line width (rings), as a fraction of the shorter
    /// side.
    float radius = 0;
};

/// The shape drawn for sprite `name` ("" is a plain rectangle; unknown names are rounded).
SpriteShape ResolveSprite(std::string_view name);

/// One shown character with its colour.
struct RichChar {
    char c;
    Color color;
};

/// Strips `<color=#RRGGBB>` / `<color=#RRGGBBAA>` ... `</color>` markup (nested spans allowed)
/// into coloured characters appended to `out`; malformed tags are shown as text. With `rich`
/// off the text is shown as is.
void ParseRichText(std::string_view text, Color base, bool rich, std::vector<RichChar>& out);

}  // namespace vorx
