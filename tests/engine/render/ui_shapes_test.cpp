#include "engine/render/ui_shapes.h"

#include <gtest/gtest.h>

#include <string>

namespace vorx {
namespace {

std::string Shown(const std::vector<RichChar>& chars) {
    std::string s;
    for (const RichChar& c : chars)
        s += c.c;
    return s;
}

TEST(RichText, StripsColourSpansAndColoursTheirText) {
    struct Case {
        const char* text;
        const char* shown;
        size_t redAt;  // index of a character that must be red (npos: none)
    };
    const Case cases[] = {
        {"plain", "plain", std::string::npos},
        {"<color=#FF0000>Red</color> team", "Red team", 0},
        {"a<color=#ff0000>b<color=#00FF00>c</color>d</color>e", "abcde", 3},
        {"<color=#FF0000FF>x</color>", "x", 0},
        {"<color=red>x</color>", "<color=red>x", std::string::npos},  // malformed: shown
        {"<color=#FF00>x", "<color=#FF00>x", std::string::npos},
        {"x</color>y", "xy", std::string::npos},  // stray close is dropped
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
    ParseRichText("<color=#FF0000>a</color>", Color::white(), false, out);
    EXPECT_EQ(Shown(out), "<color=#FF0000>a</color>");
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
