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
    Crown = 7,
    Video = 8,   // a video player's picture (never a sprite name)
    Outline = 9  // a rounded rectangle's outline: the focus ring (never a sprite name)
};

struct SpriteShape {
    UiShape shape = UiShape::Rect;
    /// Corner radius (rounded rectangles) or line width (rings), as a fraction of the shorter
    /// side.
    float radius = 0;
};

/// The shape drawn for sprite `name` ("" is a plain rectangle; unknown names are rounded).
SpriteShape ResolveSprite(std::string_view name);

/// Code point that stands for a malformed UTF-8 byte.
inline constexpr char32_t kReplacementChar = 0xFFFD;

/// Decodes the UTF-8 code point starting at byte `i` of `text` and moves `i` past it. A byte
/// that does not start a well-formed sequence (stray continuation, truncated, overlong,
/// surrogate, above U+10FFFF) yields kReplacementChar and consumes that one byte only, so the
/// decoder never reads past the end and resynchronises at the next byte. Call with i < size.
char32_t DecodeUtf8(std::string_view text, size_t& i);

/// Code point ranges the font atlas bakes, in atlas order: printable ASCII, then Latin-1
/// Supplement and Latin Extended-A (most European names).
struct GlyphRange {
    char32_t first;
    int count;
};
inline constexpr GlyphRange kGlyphRanges[] = {{0x20, 0x7F - 0x20}, {0xA0, 0x180 - 0xA0}};
/// Glyphs in the atlas over all kGlyphRanges.
inline constexpr int kGlyphCount = [] {
    int n = 0;
    for (const GlyphRange& range : kGlyphRanges)
        n += range.count;
    return n;
}();
/// Result of GlyphSlot for code points that draw nothing and take no room (controls).
inline constexpr int kNoGlyph = -1;

/// Index of the atlas glyph drawn for code point `c`: its own glyph when baked, the glyph of
/// '?' for any other visible code point, kNoGlyph for control characters (C0, DEL, C1).
int GlyphSlot(char32_t c);

/// One shown character (a code point) with its colour.
struct RichChar {
    char32_t c;
    Color color;
};

/// Decodes UTF-8 `text` and strips `<color=#RRGGBB>` / `<color=#RRGGBBAA>` ... `</color>`
/// markup (nested spans allowed) into coloured code points appended to `out`; malformed tags
/// are shown as text, malformed bytes as kReplacementChar. With `rich` off the text is shown as
/// is.
void ParseRichText(std::string_view text, Color base, bool rich, std::vector<RichChar>& out);

}  // namespace vorx
