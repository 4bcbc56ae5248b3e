// The control map: which objects count as controls, where they are in window pixels, and
// whether a press at their centre really reaches them.

#include "engine/ui/control_map.h"

#include <fstream>
#include <sstream>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/pointer_handler.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

// A control of the drag-only kind: it is neither a Button nor an InputField, so the "Stick" entry
// can reach the map only through its IDragHandler interface.
class DragArea : public Component, public IDragHandler {
public:
    // Left empty because these tests never drag it. Implementing the interface is what makes the
    // object count.
    void OnDrag(PointerEventData&) override {}
};

class ControlMapTest : public UiTest {
protected:
    ControlMapTest() {
        GameObject* canvas = MakeCanvas("Canvas");
        GameObject* menu = MakeWidget("Menu", canvas, 0, 0, 720, 1280, false);
        // A button hit through its child picture, as scene buttons are built.
        GameObject* play = MakeWidget("PlayButton", menu, 100, 200, 300, 100, false);
        // The button sits on an object made without a picture of its own, so a press at its centre
        // lands on "Icon" and has to be traced up to the parent for the hit flag to be true.
        play->AddComponent<Button>();
        MakeWidget("Icon", play, 0, 0, 300, 100);
        MakeWidget("LockedButton", menu, 100, 400, 300, 100)->AddComponent<Button>()->interactable =
            false;
        MakeWidget("Covered Button", menu, 100, 600, 300, 100)->AddComponent<Button>();
        // It spans x 200 to 300 and y 600 to 700, which contains the covered button's centre (250,
        // 650). Moving either widget so that the centre is free would turn the expected hit flag
        // to true.
        MakeWidget("Blocker", menu, 200, 600, 100, 100);  // later sibling: drawn on top
        MakeWidget("NameField", menu, 400, 800, 200, 60)->AddComponent<InputField>();
        MakeWidget("Stick", menu, 0, 0, 200, 200)->AddComponent<DragArea>();
        GameObject* hidden = MakeWidget("HiddenButton", menu, 500, 100, 100, 100);
        hidden->AddComponent<Button>();
        // Inactive objects must stay out of the list altogether, unlike the locked button, which
        // is listed with its interactable flag off.
        hidden->SetActive(false);
        // A scaled canvas: canvas units times its scale factor.
        MakeWidget("Pause", MakeCanvas("Hud", 5, 2), 10, 10, 50, 20)->AddComponent<Button>();
        // World-space labels and switched-off canvases hold no controls.
        GameObject* world = MakeCanvas("World");
        world->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
        MakeWidget("WorldButton", world, 0, 0, 10, 10)->AddComponent<Button>();
        GameObject* off = MakeCanvas("Off");
        MakeWidget("OffButton", off, 0, 0, 10, 10)->AddComponent<Button>();
        off->GetComponent<Canvas>()->SetEnabled(false);
    }
};

// The expected order is that of creation: "Hud" has sorting order 5 but still comes last, after
// the controls of "Canvas".
TEST_F(ControlMapTest, ListsLiveControlsInSceneOrderWithTopLeftRectsAndHits) {
    std::vector<ControlInfo> controls;
    CollectControls(scene(), controls);
    struct Want {
        const char* path;
        int x, y, w, h;
        bool interactable, hit;
    };
    // Widgets are placed from the bottom left, the map counts y from the top: PlayButton has 1280
    // - 200 - 100 = 980. Pause is doubled first, to 20, 20, 100, 40, so its y is 1280 - 20 - 40 =
    // 1220. The two flags are independent: a locked button can be hit, a covered one can be
    // interactable.
    const Want want[] = {
        {"Canvas/Menu/PlayButton", 100, 980, 300, 100, true, true},
        {"Canvas/Menu/LockedButton", 100, 780, 300, 100, false, true},
        {"Canvas/Menu/Covered Button", 100, 580, 300, 100, true, false},
        {"Canvas/Menu/NameField", 400, 420, 200, 60, true, true},
        {"Canvas/Menu/Stick", 0, 1080, 200, 200, true, true},
        {"Hud/Pause", 20, 1220, 100, 40, true, true},
    };
    // Stops the test on a wrong count, since the loop below indexes the wanted table by the
    // position in the result.
    ASSERT_EQ(controls.size(), std::size(want));
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(want[i].path);
        EXPECT_EQ(controls[i].path, want[i].path);
        EXPECT_EQ(controls[i].x, want[i].x);
        EXPECT_EQ(controls[i].y, want[i].y);
        EXPECT_EQ(controls[i].w, want[i].w);
        EXPECT_EQ(controls[i].h, want[i].h);
        EXPECT_EQ(controls[i].interactable, want[i].interactable);
        EXPECT_EQ(controls[i].hit, want[i].hit);
    }
}

TEST_F(ControlMapTest, AControlUnderAHigherCanvasIsNotHit) {
    GameObject* overlay = MakeCanvas("Overlay", 10);
    // Covers the whole 720 by 1280 screen but carries no control component, so it blocks presses
    // without adding an entry.
    MakeWidget("Shade", overlay, 0, 0, 720, 1280);
    std::vector<ControlInfo> controls;
    CollectControls(scene(), controls);
    ASSERT_FALSE(controls.empty());
    // Being covered changes the flag only; the button keeps its place in the list.
    EXPECT_EQ(controls[0].path, "Canvas/Menu/PlayButton");
    EXPECT_FALSE(controls[0].hit);
}

TEST_F(ControlMapTest, WritesTheScreenHeaderAndOneLinePerControl) {
    const std::string path = ::testing::TempDir() + "control_map_test.controls.txt";
    ASSERT_TRUE(WriteControlMap(scene(), path));
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // Two header lines plus the six controls of the fixture.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "# screen 720 1280");
    EXPECT_EQ(lines[1], "# path x y w h interactable hit");
    EXPECT_EQ(lines[2], "Canvas/Menu/PlayButton 100 980 300 100 1 1");
    EXPECT_EQ(lines[3], "Canvas/Menu/LockedButton 100 780 300 100 0 1");
    // Paths are written unquoted, so a name with a space adds a field to its line. The six numbers
    // are still the last six fields.
    EXPECT_EQ(lines[4], "Canvas/Menu/Covered Button 100 580 300 100 1 0");
    std::remove(path.c_str());

    // A missing directory is reported as false; it is not created.
    EXPECT_FALSE(WriteControlMap(scene(), ::testing::TempDir() + "no/such/dir/map.txt"));
}

}  // namespace
}  // namespace vorx::uitest
