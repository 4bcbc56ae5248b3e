/*
 * Checks the layout arithmetic of a RectTransform and the clamping of an Image's fill amount. Both
 * tests put the component on an object in a fresh engine's scene and run a table of cases through
 * it, without stepping a frame: the rectangle is computed on request from the fields and a given
 * parent.
 */
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/image.h"

namespace vorx {
namespace {

TEST(UiRectTransform, RectInParentFollowsAnchorsPivotAndOffsets) {
    // The origin is off zero so that a result which forgets the parent's position fails.
    const Rect parent{100, 50, 400, 200};
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect expected;
    };
    // Size is the anchor span plus sizeDelta; the pivot sits at its fraction of that span plus
    // anchoredPosition. For the 10 px inset, 400 - 20 = 380 wide, centred on x 300, so the left
    // edge is 300 - 190 = 110.
    const Case cases[] = {
        {"centred, fixed size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {40, 20},
         {280, 140, 40, 20}},
        {"centred, moved",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {-381, 10},
         {40, 20},
         {-101, 150, 40, 20}},
        {"lower-left corner, pivot at its own corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 5},
         {30, 30},
         {110, 55, 30, 30}},
        {"upper-right corner, pivot at its own corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {0, 0},
         {30, 30},
         {470, 220, 30, 30}},
        {"stretched with a 10 px inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {110, 60, 380, 180}},
        {"bottom strip, pivot below",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 4},
         {0, 30},
         {100, 54, 400, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(std::make_unique<ManualClock>());
        auto* rt = engine.scene().CreateGameObject("r")->AddComponent<RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.anchoredPosition;
        rt->sizeDelta = c.sizeDelta;
        EXPECT_EQ(rt->RectIn(parent), c.expected);
        // SizeIn gets no parent position, yet must agree with RectIn.
        EXPECT_EQ(rt->SizeIn(parent.size()), c.expected.size());
    }
}

TEST(UiImage, FillAmountIsClampedToZeroToOne) {
    Engine engine(std::make_unique<ManualClock>());
    auto* image = engine.scene().CreateGameObject("bar")->AddComponent<Image>();
    EXPECT_EQ(image->fillAmount(), 1);
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f},
                 {-0.5f, 0},
                 {1.75f, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 1}};
    for (const auto& c : cases) {
        // The image keeps its value between cases: NaN follows a case that left 1, so ignoring it
        // would fail too.
        image->SetFillAmount(c.in);
        EXPECT_EQ(image->fillAmount(), c.out) << c.in;
    }
}

}  // namespace
}  // namespace vorx
