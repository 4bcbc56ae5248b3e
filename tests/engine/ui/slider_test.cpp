// The slider: a press moves the handle under the pointer, a press on the handle keeps its grip,
// a drag follows the pointer within 0..1, keys step it while focused, and the display follows
// every change.

#include "engine/ui/slider.h"

#include <vector>

#include "engine/ui/canvas_group.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

class SliderTest : public UiTest {
protected:
    SliderTest() {
        GameObject* canvas = MakeCanvas("Canvas");
        // The track runs from x 100 to 300 on the screen, y 100 to 140.
        GameObject* go = MakeWidget("Slider", canvas, 100, 100, 200, 40);
        GameObject* handle = MakeWidget("Handle", go, 0, 0, 20, 20);
        auto* hr = handle->GetComponent<RectTransform>();
        hr->anchorMin = hr->anchorMax = {0, 0.5f};
        hr->pivot = {0.5f, 0.5f};
        GameObject* fill = MakeWidget("Fill", go, 0, 0, 200, 40, true);
        slider = go->AddComponent<Slider>();
        slider->handleRect = hr;
        slider->fillImage = fill->GetComponent<Image>();
        slider->fillImage->fillMethod = FillMethod::Horizontal;
        slider->onValueChanged.push_back([this](float v) { changes.push_back(v); });
        Frame();
    }

    /// Where the handle's centre is on the screen.
    float HandleX() {
        UiFrame f;
        RectTransformUtility::FrameOf(slider->handleRect.get(), f);
        return f.ScreenRect().center().x;
    }
    void Key(KeyCode key) {
        Input::InjectKey(key, true);
        Frame();
        Input::InjectKey(key, false);
        Frame();
    }

    Slider* slider = nullptr;
    std::vector<float> changes;
};

TEST_F(SliderTest, ThePointerMovesTheValueAndTheDisplayFollows) {
    Down({150, 120});  // a quarter along the track
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    EXPECT_FLOAT_EQ(HandleX(), 150);
    EXPECT_FLOAT_EQ(slider->fillImage->fillAmount(), 0.25f);
    Move({250, 125});
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    Move({400, 300});  // far beyond the end, and off the slider: still dragging
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    Move({20, 120});
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
    Up({20, 120});
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 0.75f, 1.0f, 0.0f}));

    // Set by code: shown, and told only when asked to.
    slider->SetValueWithoutNotify(0.5f);
    EXPECT_FLOAT_EQ(HandleX(), 200);
    slider->SetValue(2);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_FLOAT_EQ(changes.back(), 1.0f);
}

TEST_F(SliderTest, TakingTheHandleKeepsItsGrip) {
    slider->SetValueWithoutNotify(0.5f);  // the handle's centre at x 200
    Down({206, 120});                     // on the handle, right of its centre
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_TRUE(changes.empty()) << "no jump";
    Move({256, 120});  // 50 px on
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    Up({256, 120});
}

TEST_F(SliderTest, KeysStepItWhileFocusedAndNothingMovesItWhenNotInteractable) {
    slider->SetValueWithoutNotify(0.5f);
    events.SetSelectedGameObject(slider->gameObject());
    EXPECT_TRUE(slider->isFocused());
    Key(KeyCode::RightArrow);
    EXPECT_NEAR(slider->value(), 0.6f, 1e-5f);
    Key(KeyCode::LeftArrow);
    Key(KeyCode::LeftArrow);
    EXPECT_NEAR(slider->value(), 0.4f, 1e-5f);
    EXPECT_EQ(events.currentSelectedGameObject(), slider->gameObject()) << "the focus stays";
    EXPECT_EQ(changes.size(), 3u);

    slider->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    Down({280, 120});
    Up({280, 120});
    EXPECT_NEAR(slider->value(), 0.4f, 1e-5f);
    EXPECT_EQ(changes.size(), 3u);
}

}  // namespace
}  // namespace vorx::uitest
