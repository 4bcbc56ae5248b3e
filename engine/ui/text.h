#pragma once
// A line or block of text on a canvas. Plain data: the renderer lays it out and draws it.
//
// With rich text on, `<color=#RRGGBB>...</color>` colours a span; the markup is not shown.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

/// Where the text sits inside its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text final : public Component {
public:
    std::string text;
    /// Colour of the glyphs; its alpha is what text fades animate.
    Color color = Color::white();
    /// Glyph height in canvas pixels.
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Honour `<color=...>` markup.
    bool richText = true;
    /// Shrink the glyphs, down to minFontSize, when the widest line or the lines together would
    /// not fit the rectangle (a long player name on a narrow row).
    bool bestFit = false;
    int minFontSize = 10;

    /// Replaces the shown text.
    void SetText(std::string_view value) { text.assign(value.data(), value.size()); }
};

}  // namespace vorx
