// Focus navigation: arrows move the focus to the nearest reachable control that way, a first
// press enters from the edge (or lands on the screen's main action), Enter submits and is used
// up, a held arrow repeats, and controls that cannot be pressed now are never focused.

#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "fixtures/alloc_counter.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

class NavigationTest : public UiTest {
protected:
    //   A       B          (y 1000)
    //   C          D       (y  700)
    //        E             (y  400, wide)
    NavigationTest() {
        canvas = MakeCanvas("Canvas");
        Add("A", 100, 1000, 120, 80);
        Add("B", 400, 1000, 120, 80);
        Add("C", 100, 700, 120, 80);
        Add("D", 500, 700, 120, 80);
        Add("E", 150, 400, 300, 80);
        Frame();
    }

    Button* Add(const std::string& name, float x, float y, float w, float h,
                GameObject* parent = nullptr) {
        GameObject* go = MakeWidget(name, parent ? parent : canvas, x, y, w, h);
        Button* b = go->AddComponent<Button>();
        b->onClick.AddListener([this, name] { clicks.push_back(name); });
        return b;
    }
    std::string Focused() const {
        const GameObject* go = events.currentSelectedGameObject();
        return go ? go->name : "";
    }
    void Focus(const std::string& name) {
        events.SetSelectedGameObject(scene().Find(name));
        ASSERT_EQ(Focused(), name);
    }
    void Key(KeyCode key) {
        Input::InjectKey(key, true);
        Frame();
        Input::InjectKey(key, false);
        Frame();
    }

    GameObject* canvas = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(NavigationTest, ArrowsMoveToTheNearestControlThatWay) {
    struct Case {
        const char* from;
        KeyCode key;
        const char* to;
    };
    const Case cases[] = {
        {"A", KeyCode::RightArrow, "B"},
        {"A", KeyCode::DownArrow, "C"},
        {"B", KeyCode::DownArrow, "D"},
        {"B", KeyCode::LeftArrow, "A"},
        {"C", KeyCode::RightArrow, "D"},
        {"C", KeyCode::DownArrow, "E"},
        {"D", KeyCode::DownArrow, "E"},
        {"E", KeyCode::UpArrow, "C"},
        {"D", KeyCode::UpArrow, "B"},
        {"E", KeyCode::RightArrow, "D"},
        // Nothing that way: the focus stays.
        {"D", KeyCode::RightArrow, "D"},
        {"A", KeyCode::UpArrow, "A"},
        {"A", KeyCode::LeftArrow, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Focus(c.from);
        Key(c.key);
        EXPECT_EQ(Focused(), c.to);
    }
    EXPECT_TRUE(clicks.empty());
}

TEST_F(NavigationTest, AFirstPressEntersFromTheOppositeEdgeOrLandsOnTheMainAction) {
    struct Case {
        KeyCode key;
        const char* to;
    };
    // Nearness to the edge counts most: B is as near the top as A and nearer the middle.
    for (const Case& c : {Case{KeyCode::DownArrow, "B"}, Case{KeyCode::UpArrow, "E"},
                          Case{KeyCode::RightArrow, "C"}, Case{KeyCode::LeftArrow, "D"}}) {
        SCOPED_TRACE(c.to);
        events.SetSelectedGameObject(nullptr);
        Key(c.key);
        EXPECT_EQ(Focused(), c.to);
    }
    scene().Find("D")->GetComponent<Button>()->focusFirst = true;
    events.SetSelectedGameObject(nullptr);
    Key(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "D");
}

TEST_F(NavigationTest, OnlyControlsAPressWouldReachAreFocused) {
    // Not interactable, not navigable, hidden: skipped.
    scene().Find("C")->GetComponent<Button>()->interactable = false;
    scene().Find("D")->GetComponent<Button>()->navigable = false;
    Focus("A");
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "E");
    scene().Find("E")->SetActive(false);
    Frame();
    EXPECT_EQ(Focused(), "") << "a focus that cannot be pressed goes";

    // A popup with a backdrop over everything keeps the focus inside it.
    GameObject* popup = MakeCanvas("Popup", 5);
    MakeWidget("Backdrop", popup, 0, 0, 720, 1280);
    Add("Ok", 300, 600, 120, 80, popup);
    Add("Cancel", 300, 450, 120, 80, popup);
    Frame();
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "Ok");
    Key(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "Ok") << "A and B lie under the backdrop";
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "Cancel");
}

TEST_F(NavigationTest, AResizeIsJudgedOnceTheCanvasesHaveTheNewSize) {
    // The frame of a resize still lays the canvases out at their old scale (the renderer sets
    // the new one when it draws), so the focus is judged from the next frame.
    Focus("B");
    Screen::SetSize(300, 1280);  // B lies beyond the new right edge
    Frame();
    EXPECT_EQ(Focused(), "B");
    Frame();
    EXPECT_EQ(Focused(), "");
    Screen::SetSize(720, 1280);
}

TEST_F(NavigationTest, EnterSubmitsAndIsUsedUpAndThePointerTakesTheFocusAway) {
    // Game code reading Enter sees it only when no control took it.
    std::vector<bool> gameSawEnter;
    struct Reader : Component {
        std::vector<bool>* out = nullptr;
        void LateUpdate() override {
            if (Input::GetKeyDown(KeyCode::Return)) out->push_back(true);
        }
    };
    canvas->AddComponent<Reader>()->out = &gameSawEnter;

    Key(KeyCode::Return);
    EXPECT_TRUE(clicks.empty()) << "nothing focused";
    EXPECT_EQ(gameSawEnter.size(), 1u);
    Focus("B");
    Key(KeyCode::Return);
    EXPECT_EQ(clicks, std::vector<std::string>{"B"});
    EXPECT_EQ(gameSawEnter.size(), 1u) << "used up by the button";

    Down({900, 50});  // anywhere
    Up({900, 50});
    EXPECT_EQ(Focused(), "");
}

TEST_F(NavigationTest, AHeldArrowRepeatsOnlyWhileSomethingIsFocused) {
    events.navigationRepeatDelay = 0.09f;
    events.navigationRepeatInterval = 0.05f;
    // The fresh press picks B, the hold moves on after the delay, then at the interval.
    Input::InjectKey(KeyCode::DownArrow, true);
    Frame();
    EXPECT_EQ(Focused(), "B");
    for (int i = 0; i < 5; ++i)  // 0.1 s
        Frame();
    EXPECT_EQ(Focused(), "D");
    for (int i = 0; i < 3; ++i)  // 0.16 s in all
        Frame();
    EXPECT_EQ(Focused(), "E");
    Input::InjectKey(KeyCode::DownArrow, false);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Focused(), "E");

    // A hold with nothing focused picks nothing by itself.
    events.SetSelectedGameObject(nullptr);
    Input::InjectKey(KeyCode::DownArrow, true);
    Frame();
    events.SetSelectedGameObject(nullptr);  // e.g. the screen changed under the held key
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Focused(), "");
    Input::InjectKey(KeyCode::DownArrow, false);
    Frame();
}

TEST_F(NavigationTest, FramesWithAFocusAndItsMovesAllocateNothing) {
    Focus("A");
    Key(KeyCode::RightArrow);  // first use sizes the scratch lists
    Key(KeyCode::LeftArrow);
    test::AllocationCounter count;
    for (int i = 0; i < 10; ++i)
        Frame();
    Key(KeyCode::DownArrow);
    Key(KeyCode::RightArrow);
    EXPECT_EQ(count.allocations(), 0);
    EXPECT_EQ(Focused(), "D");
}

TEST_F(NavigationTest, EnterOnAFieldStartsEditingAndTheArrowsThenStay) {
    GameObject* go = MakeWidget("Name", canvas, 150, 550, 300, 80);
    auto* field = go->AddComponent<InputField>();
    std::vector<std::string> committed;
    field->onEndEdit.push_back([&](const std::string& t) { committed.push_back(t); });
    Frame();
    Focus("C");
    Key(KeyCode::DownArrow);
    ASSERT_EQ(Focused(), "Name");
    Key(KeyCode::Return);
    EXPECT_TRUE(field->isFocused()) << "editing, not committed by the same Enter";
    EXPECT_TRUE(committed.empty());
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "Name") << "no navigation while the field is edited";
    Key(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(committed.size(), 1u);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "E");
}

}  // namespace
}  // namespace vorx::uitest
