// The indicators' safe area: inside the margins, out of the widgets they must not cover, apart
// from one another, stable once placed, and skipped when no frame is drawn.

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/ui_fixture.h"
#include "fixtures/presenting_screen.h"
#include "game/presentation/indicator_safe_area.h"

namespace vorx::uitest {
namespace {

class IndicatorSafeAreaTest : public UiTest {
protected:
    IndicatorSafeAreaTest() {
        GameObject* canvas = MakeCanvas("Canvas");
        fire = MakeWidget("Fire", canvas, 544, 54, 132, 132, false);
        area = canvas->AddComponent<IndicatorSafeArea>();
        area->keepOut.push_back(fire->GetComponent<RectTransform>());
        for (Vec2 at : {Vec2{40, 600}, Vec2{40, 600}, Vec2{40, 610}, Vec2{620, 100}}) {
            GameObject* go = MakeWidget("Indicator", canvas, at.x, at.y, 64, 64, false);
            area->indicators.push_back(go->GetComponent<RectTransform>());
        }
    }
    std::vector<Vec2> Points() {
        std::vector<Vec2> out;
        for (const auto& r : area->indicators)
            out.push_back(RectTransformUtility::PivotScreenPoint(r.get()));
        return out;
    }

    GameObject* fire = nullptr;
    IndicatorSafeArea* area = nullptr;
};

TEST_F(IndicatorSafeAreaTest, KeepsIndicatorsReadableAndStaysPut) {
    PresentingScreen screen(engine);
    Frame();
    const std::vector<Vec2> placed = Points();
    // The three piled on the left edge: on the margin, a label's height apart.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(placed[static_cast<size_t>(i)].x, area->insetLeft);
        EXPECT_GE(placed[static_cast<size_t>(i)].y, area->insetBottom);
        EXPECT_LE(placed[static_cast<size_t>(i)].y, 1280 - area->insetTop);
        for (int j = 0; j < i; ++j)
            EXPECT_GE((placed[static_cast<size_t>(i)] - placed[static_cast<size_t>(j)]).magnitude(),
                      area->spacingSide - 0.01f);
    }
    // The one on the fire button: moved clear of it.
    const Vec2 p = placed[3];
    const bool clear = p.x <= 544 - area->clearSide || p.y >= 54 + 132 + area->clearAbove;
    EXPECT_TRUE(clear) << p.x << ", " << p.y;
    // Placed once, a second pass changes nothing.
    Frame();
    const std::vector<Vec2> again = Points();
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_NEAR(again[i].x, placed[i].x, 0.05f) << i;
        EXPECT_NEAR(again[i].y, placed[i].y, 0.05f) << i;
    }
}

TEST_F(IndicatorSafeAreaTest, HeadlessFramesLeaveThemAlone) {
    const std::vector<Vec2> before = Points();
    Frame();
    const std::vector<Vec2> after = Points();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
}

}  // namespace
}  // namespace vorx::uitest
