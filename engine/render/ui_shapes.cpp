/*
 * Works out which shape stands for a sprite name and which coloured characters stand for a
 * marked-up text. ParseRichText takes the colour tags out and hands everything else to DecodeUtf8;
 * GlyphSlot turns a code point into its place in the font atlas. Nothing is kept between calls,
 * but the slots depend on the order of kGlyphRanges, which has to match the baked atlas.
 */
#include "engine/render/ui_shapes.h"

#include <array>

#include "engine/core/format.h"

namespace vorx {
namespace {

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "#RRGGBB" or "#RRGGBBAA"; false when malformed.
bool ParseHexColor(std::string_view s, Color& out) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    std::array<float, 4> v{0, 0, 0, 1};
    // Each step reads the two digits after position i: "#FF8000" gives 255, 128 and 0, so red 1,
    // green about 0.502 and blue 0, with alpha left at 1.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

SpriteShape ResolveSprite(std::string_view name) {
    if (name.empty()) return {UiShape::Rect, 0};
    // Matching is case-sensitive, finds a word anywhere in the name, and the first hit wins:
    // "star_circle" is a star, not a circle.
    if (Contains(name, "mode_survival") || Contains(name, "ring")) return {UiShape::Ring, 0.16f};
    if (Contains(name, "mode_classic") || Contains(name, "crown")) return {UiShape::Crown, 0};
    if (Contains(name, "mode_hardcore") || Contains(name, "star")) return {UiShape::Star, 0};
    if (Contains(name, "arrow") || Contains(name, "indicator")) return {UiShape::Arrow, 0};
    if (Contains(name, "circle") || Contains(name, "knob") || Contains(name, "dot"))
        return {UiShape::Circle, 0};
    if (Contains(name, "pill")) return {UiShape::RoundedRect, 0.5f};
    if (Contains(name, "square") || Contains(name, "rect")) return {UiShape::Rect, 0};
    return {UiShape::RoundedRect, 0.22f};
}

char32_t DecodeUtf8(std::string_view text, size_t& i) {
    char32_t cp = 0;
    const int length = fmt::Utf8Decode(text, i, cp);
    // Moving on by one byte even after a bad one guarantees that a caller's loop ends.
    if (length <= 0) {
        ++i;
        return kReplacementChar;
    }
    i += static_cast<size_t>(length);
    return cp;
}

int GlyphSlot(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return kNoGlyph;
    int base = 0;
    // base counts the glyphs of the ranges already passed. U+00E9 skips the 95 ASCII glyphs and
    // lies 73 into the second range, so its slot is 168.
    for (const GlyphRange& range : kGlyphRanges) {
        if (c >= range.first && c < range.first + static_cast<char32_t>(range.count))
            return base + static_cast<int>(c - range.first);
        base += range.count;
    }
    return static_cast<int>('?' - kGlyphRanges[0].first);
}

void ParseRichText(std::string_view text, Color base, bool rich, std::vector<RichChar>& out) {
    constexpr std::string_view kOpen = "<color=", kClose = "</color>";
    Color stack[8];
    int depth = 0;
    Color current = base;
    for (size_t i = 0; i < text.size();) {
        // Markup is ASCII, and no byte of a multi-byte UTF-8 sequence is '<'.
        if (rich && text[i] == '<') {
            std::string_view rest = text.substr(i);
            if (rest.substr(0, kClose.size()) == kClose) {
                if (depth > 0) current = stack[--depth];
                i += kClose.size();
                continue;
            }
            if (rest.substr(0, kOpen.size()) == kOpen) {
                size_t end = rest.find('>');
                Color c;
                if (end != std::string_view::npos &&
                    ParseHexColor(rest.substr(kOpen.size(), end - kOpen.size()), c)) {
                    if (depth < 8) stack[depth++] = current;
                    // The base alpha scales the tag's own, so coloured spans fade with the rest of
                    // the label.
                    current = {c.r, c.g, c.b, c.a * base.a};
                    i += end + 1;
                    continue;
                }
            }
        }
        // A '<' that opens no valid tag also lands here; only that character is taken, and the
        // rest of the tag follows as text.
        out.push_back({DecodeUtf8(text, i), current});
    }
}

}  // namespace vorx
