#include "engine/render/ui_shapes.h"

#include <gtest/gtest.h>

#include <string>

namespace vorx {
namespace {

std::u32string Shown(const std::vector<RichChar>& chars) {
    std::u32string s;
    for (const RichChar& c : chars)
        s += c.c;
    return s;
}

constexpr char32_t kBad = kReplacementChar;

// Markup, UTF-8 and their mixtures: what is shown, and which code point (by index) is red.
TEST(RichText, DecodesUtf8AndStripsColourSpans) {
    struct Case {
        const char* text;
        std::u32string shown;
        size_t redAt;  // index of a code point that must be red (npos: none)
    };
    const Case cases[] = {
        {"plain", U"plain", std::string::npos},
        {"<color=#FF0000>Red</color> team", U"Red team", 0},
        {"a<color=#ff0000>b<color=#00FF00>c</color>d</color>e", U"abcde", 3},
        {"<color=#FF0000FF>x</color>", U"x", 0},
        {"<color=red>x</color>", U"<color=red>x", std::string::npos},  // malformed: shown
        {"<color=#FF00>x", U"<color=#FF00>x", std::string::npos},
        {"x</color>y", U"xy", std::string::npos},  // stray close is dropped
        // Two-, three- and four-byte sequences are one code point each.
        {"Zo\xC3\xAB", U"Zo\u00EB", std::string::npos},
        {"<color=#FF0000>\xC3\x87"
         "a\xC4\x9Fr\xC4\xB1</color>!",
         U"\u00C7a\u011Fr\u0131!", 4},
        {"\xE5\x90\x8D<color=#FF0000>\xF0\x9F\x98\x80</color>", U"\u540D\U0001F600", 1},
        // Each byte of a malformed sequence becomes one replacement, never read past the end.
        {"\xC3", {kBad}, std::string::npos},
        {"a\xE2\x82", {U'a', kBad, kBad}, std::string::npos},
        {"\x80x", {kBad, U'x'}, std::string::npos},
        {"\xC0\xAF", {kBad, kBad}, std::string::npos},                      // overlong '/'
        {"\xED\xA0\x80", {kBad, kBad, kBad}, std::string::npos},            // surrogate
        {"\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, std::string::npos},  // above U+10FFFF
        {"\xFF\xFE", {kBad, kBad}, std::string::npos},
        // A lead byte cut short by markup: the tag still parses.
        {"\xC3<color=#FF0000>\xC3\xA9</color>", {kBad, U'\u00E9'}, 1},
    };
    for (const Case& c : cases) {
        std::vector<RichChar> out;
        ParseRichText(c.text, Color::white(), true, out);
        EXPECT_EQ(Shown(out), c.shown) << c.text;
        if (c.redAt != std::string::npos) {
            ASSERT_LT(c.redAt, out.size());
            EXPECT_EQ(out[c.redAt].color, Color(1, 0, 0, 1)) << c.text;
        }
    }
}

// The atlas holds printable ASCII, then U+00A0..U+017F; other visible code points draw '?'.
TEST(RichText, CodePointsMapToAtlasGlyphs) {
    const int question = '?' - 0x20;
    struct Case {
        char32_t c;
        int slot;
    };
    const Case cases[] = {
        {U' ', 0},
        {U'~', 94},
        {U'\u00A0', 95},
        {U'\u00EB', 95 + 0x4B},
        {U'\u017F', kGlyphCount - 1},
        {U'\u0180', question},
        {U'\u540D', question},
        {kBad, question},
        {U'\t', kNoGlyph},
        {0x7F, kNoGlyph},
        {0x85, kNoGlyph},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphSlot(c.c), c.slot) << static_cast<uint32_t>(c.c);
}

TEST(RichText, NestedSpanRestoresOuterColourAndKeepsBaseAlpha) {
    std::vector<RichChar> out;
    ParseRichText("<color=#0000FF>a<color=#00FF00>b</color>c</color>d", Color{1, 1, 1, 0.5f}, true,
                  out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].color, Color(0, 1, 0, 0.5f));
    EXPECT_EQ(out[2].color, Color(0, 0, 1, 0.5f));
    EXPECT_EQ(out[3].color, Color(1, 1, 1, 0.5f));
}

TEST(RichText, OffShowsMarkup) {
    std::vector<RichChar> out;
    ParseRichText("<color=#FF0000>\xC3\xA9</color>", Color::white(), false, out);
    EXPECT_EQ(Shown(out), U"<color=#FF0000>\u00E9</color>");
}

TEST(SpriteShapes, NamesResolveToShapes) {
    struct Case {
        const char* name;
        UiShape shape;
    };
    const Case cases[] = {
        {"", UiShape::Rect},
        {"stick_ring", UiShape::Ring},
        {"stick_knob", UiShape::Circle},
        {"mode_classic", UiShape::Crown},
        {"mode_hardcore", UiShape::Star},
        {"mode_survival", UiShape::Ring},
        {"indicator_arrow", UiShape::Arrow},
        {"pill", UiShape::RoundedRect},
        {"anything_else", UiShape::RoundedRect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveSprite(c.name).shape, c.shape) << c.name;
}

}  // namespace
}  // namespace vorx
