// Input and the user-interface event system: finger phases, the desktop mapping, which widget a
// pointer hits, the order of pointer events, the drag threshold and buttons.

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/pointer_handler.h"
#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

using Events = std::vector<std::string>;

/// Writes every pointer event it receives as "<name>.<Event>".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // The log is borrowed and has to outlive the events. Several recorders may share one log,
    // which then shows the order of events across objects.
    Recorder(Events* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // Optional hook that runs after "Down" is recorded, so the entry is kept even when the hook
    // hides the object.
    std::function<void()> onDown;

    void OnPointerDown(PointerEventData&) override {
        Record("Down");
        if (onDown) onDown();
    }
    void OnPointerUp(PointerEventData&) override { Record("Up"); }
    void OnPointerClick(PointerEventData&) override { Record("Click"); }
    void OnBeginDrag(PointerEventData&) override { Record("BeginDrag"); }
    void OnDrag(PointerEventData& d) override {
        // The cast cuts off the fraction: x = 110.5 is logged as "Drag@110". Expected strings have
        // to be built with the same cast.
        Record("Drag@" + std::to_string(int(d.position.x)));
    }
    void OnEndDrag(PointerEventData&) override { Record("EndDrag"); }

private:
    void Record(const std::string& e) { m_log->push_back(m_name + "." + e); }
    Events* m_log;
    std::string m_name;
};

// --- Input -------------------------------------------------------------------------------------

TEST_F(UiTest, InputFingerPhasesLastOneFrameAndLiftedFingersCountInTheirLastFrame) {
    // Injected events wait in a queue until a frame takes them in, so each check follows a Frame
    // call.
    Input::InjectTouch(3, TouchPhase::Began, {10, 20});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    Frame();
    // No event arrived for the finger in this frame, so its phase falls back from Began to
    // Stationary by itself.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::InjectTouch(3, TouchPhase::Moved, {14, 23});
    Input::InjectTouch(3, TouchPhase::Moved, {16, 28});  // coalesces with the move before
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{16, 28}));
    // The change covers both queued moves, from (10, 20) to (16, 28), not just the last step of
    // (2, 5). The raw position stays at the press.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{6, 8}));
    EXPECT_EQ(Input::GetTouch(0).rawPosition, (Vec2{10, 20}));
    Input::InjectTouch(3, TouchPhase::Ended, {16, 28});
    Frame();
    // The lifted finger is still reported for one frame, so that code polling touches can see the
    // Ended phase. The frame after that drops it.
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(UiTest, InputKeepsAPressAndItsLiftInSeparateFrames) {
    // Both queued before one frame: the lift waits, and so does everything queued after it.
    Input::InjectTouch(0, TouchPhase::Began, {1, 1});
    Input::InjectTouch(0, TouchPhase::Ended, {1, 1});
    // Another finger, with no conflict of its own. It is queued last to show that events are not
    // reordered around a waiting lift.
    Input::InjectTouch(1, TouchPhase::Began, {5, 5});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // What waits is the lift of finger 0 and the press of finger 1.
    EXPECT_EQ(Input::pendingEventCount(), 2);
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    // Finger 0 has had its Ended frame and is gone; finger 1 is still down and is the one touch
    // left.
    Frame();
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::pendingEventCount(), 0);
}

TEST_F(UiTest, InputMapsTheMouseToFingerZeroAndSpaceToAnUnaimedSecondFinger) {
    Input::InjectMouseMove({30, 40});
    // The button event carries no position; the touch begins at the last injected mouse position,
    // (30, 40).
    Input::InjectMouseButton(0, true);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{30, 40}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Input::InjectMouseMove({50, 40});
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    // The down edge lasts one frame, while the held state goes on until the release.
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{50, 40}));
    EXPECT_EQ(Input::GetTouch(1).fingerId, Input::kExtraFingerId);
    // The Indirect type marks a finger without an aimed position, which lets the event system
    // leave it out of pointer events.
    EXPECT_EQ(Input::GetTouch(1).type, TouchType::Indirect);
    // The right button holds the same extra finger: it stays until both are up.
    Input::InjectMouseButton(1, true);
    // Space goes up in the same frame in which the right button goes down. The extra finger must
    // neither end nor begin again, hence Stationary below.
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    Input::InjectMouseButton(1, false);
    Input::InjectMouseButton(0, false);
    Frame();
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(UiTest, InputKeyboardAxes) {
    struct Case {
        std::vector<KeyCode> keys;
        float horizontal, vertical;
    };
    // Opposite keys cancel out, and two keys for the same direction do not add up: S with the down
    // arrow gives -1, not -2.
    const Case cases[] = {
        {{}, 0, 0},
        {{KeyCode::D}, 1, 0},
        {{KeyCode::LeftArrow}, -1, 0},
        {{KeyCode::W, KeyCode::A}, -1, 1},
        {{KeyCode::S, KeyCode::DownArrow}, 0, -1},
        {{KeyCode::A, KeyCode::D}, 0, 0},
    };
    for (const Case& c : cases) {
        // Clears the keys held by the case before, which are never released here and would
        // otherwise add to this one.
        Input::Reset();
        for (KeyCode k : c.keys)
            Input::InjectKey(k, true);
        Frame();
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), c.horizontal) << c.keys.size();
        EXPECT_EQ(Input::GetAxisRaw("Vertical"), c.vertical) << c.keys.size();
    }
    // Edges last one frame; a second "down" for a held key is no edge.
    Input::Reset();
    Input::InjectKey(KeyCode::W, true);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    // Repeats the press without a release in between, as a key repeat would.
    Input::InjectKey(KeyCode::W, true);
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    Input::InjectKey(KeyCode::W, false);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
}

// --- Raycasting --------------------------------------------------------------------------------

// Two canvases. "high" (sorting order 5, created first) holds "overlay"; "low" (order 0) holds
// "back" with its child "child", and "front", a later sibling overlapping "back".
class Routing : public UiTest {
public:  // the table's setup lambdas reach in
    Routing() { Build(); }
    // Separate from the constructor because the case table rebuilds the scene before each case.
    // The pointers are stale after a reload until this has run again.
    void Build() {
        high = MakeCanvas("high", 5);
        // Spans 400 to 500 on both axes and overlaps "front", which ends at 450. The point (420,
        // 420) therefore lies on both and tells which canvas wins.
        overlay = MakeWidget("overlay", high, 400, 400, 100, 100);
        low = MakeCanvas("low", 0);
        back = MakeWidget("back", low, 0, 0, 300, 300);
        child = MakeWidget("child", back, 50, 50, 50, 50);
        // Spans 200 to 450, so it shares the square from 200 to 300 with "back"; (250, 250) probes
        // that overlap.
        front = MakeWidget("front", low, 200, 200, 250, 250);
    }
    // Turns a miss into "none", so that hits and misses fit in the same table column.
    std::string Hit(Vec2 p) {
        RaycastResult r;
        return events.Raycast(p, r) ? r.gameObject->name : "none";
    }
    GameObject *high, *overlay, *low, *back, *child, *front;
};

TEST_F(Routing, TopMostTargetUnderThePointer) {
    struct Case {
        const char* what;
        std::function<void(Routing&)> change;
        Vec2 point;
        const char* expected;
    };
    // Each row changes a fresh scene and probes one point. With scale factor 2, "child" grows from
    // 50..100 to 100..200, so (150, 150) lands on it instead of on "back" alone. The border row
    // uses x = 300, the exact right edge of "back", which counts as inside.
    const Case cases[] = {
        {"only the parent", nullptr, {10, 10}, "back"},
        {"child over its parent", nullptr, {60, 60}, "child"},
        {"later sibling over earlier", nullptr, {250, 250}, "front"},
        {"higher sorting order over later canvas", nullptr, {420, 420}, "overlay"},
        {"nothing there", nullptr, {600, 1000}, "none"},
        {"border is inside", nullptr, {300, 0}, "back"},
        {"raycastTarget off falls through",
         [](Routing& t) { t.front->GetComponent<Image>()->raycastTarget = false; },
         {250, 250},
         "back"},
        {"disabled image falls through",
         [](Routing& t) { t.front->GetComponent<Image>()->SetEnabled(false); },
         {250, 250},
         "back"},
        {"group not blocking raycasts hides its subtree",
         [](Routing& t) { t.back->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         {60, 60},
         "none"},
        {"group on a canvas root",
         [](Routing& t) { t.high->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         {420, 420},
         "front"},
        {"inactive widget", [](Routing& t) { t.overlay->SetActive(false); }, {420, 420}, "front"},
        {"disabled canvas",
         [](Routing& t) { t.high->GetComponent<Canvas>()->SetEnabled(false); },
         {420, 420},
         "front"},
        {"lower sorting order goes under",
         [](Routing& t) { t.high->GetComponent<Canvas>()->sortingOrder = -1; },
         {420, 420},
         "front"},
        {"canvas scale factor doubles every rectangle",
         [](Routing& t) { t.low->GetComponent<Canvas>()->scaleFactor = 2; },
         {150, 150},
         "child"},
        {"local scale shrinks about the pivot",
         [](Routing& t) {
             // The side of 250 becomes 125. Shrunk towards its lower left corner, the widget spans
             // 200 to 325 and misses (350, 350). Shrunk about its middle it would span 262.5 to
             // 387.5 and still be hit, so the case depends on the pivot as well as on the scale.
             t.front->transform()->SetLocalScale({0.5f, 0.5f, 1});
         },
         {350, 350},
         "none"},
    };
    for (const Case& c : cases) {
        // Drops the changes of the case before; Build must follow at once, as the fixture's
        // pointers still name the old objects.
        Reload();
        Build();
        // Rows without a change hold an empty function, and calling one throws.
        if (c.change) c.change(*this);
        EXPECT_EQ(Hit(c.point), c.expected) << c.what;
    }
}

TEST_F(Routing, StretchedAnchorsAndPivotsPlaceRectanglesLikeTheLayout) {
    // Stretched over the top half of "low" with a 20-unit margin, pivot in the middle.
    GameObject* bar = scene().CreateGameObject("bar", low->transform());
    auto* rt = bar->AddComponent<RectTransform>();
    // The anchors span the full width and the upper half of the 720 by 1280 canvas, a region of
    // 720 by 640 starting at y = 640.
    rt->anchorMin = {0, 0.5f};
    rt->anchorMax = {1, 1};
    // With stretched anchors this is added to the anchored size: 720 - 40 = 680 and 640 - 40 =
    // 600. The middle pivot splits the difference into 20 units on each side.
    rt->sizeDelta = {-40, -40};
    bar->AddComponent<Image>();
    UiFrame f;
    ASSERT_TRUE(RectTransformUtility::FrameOf(rt, f));
    EXPECT_EQ(f.ScreenRect(), (Rect{20, 660, 680, 600}));
    // The middle of the rectangle: 20 + 680 / 2 = 360 and 660 + 600 / 2 = 960.
    EXPECT_EQ(RectTransformUtility::PivotScreenPoint(rt), (Vec2{360, 960}));
    Vec2 local;
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {370, 900}, nullptr, local));
    // Local points are measured from the pivot: 370 - 360 = 10 and 900 - 960 = -60.
    EXPECT_EQ(local, (Vec2{10, -60}));
    // x = 700 is the bar's right edge, 20 + 680, so this also relies on borders being inside.
    EXPECT_EQ(Hit({700, 1000}), "bar");
    // Outside any canvas nothing is laid out.
    auto* loose = scene().CreateGameObject("loose")->AddComponent<RectTransform>();
    EXPECT_FALSE(RectTransformUtility::FrameOf(loose, f));
    EXPECT_EQ(RectTransformUtility::RectSize(loose), Vec2{});
}

// --- Pointer events ----------------------------------------------------------------------------

class Pointers : public UiTest {
protected:
    Pointers() {
        canvas = MakeCanvas("canvas");
        pad = MakeWidget("pad", canvas, 0, 0, 400, 400);
        rec = pad->AddComponent<Recorder>(&log, "pad");
    }
    // Hands over the events since the last call and leaves the log empty, so each expectation
    // covers just the steps before it.
    Events Take() {
        Events out;
        out.swap(log);
        return out;
    }
    Events log;
    GameObject *canvas, *pad;
    // Owned by the pad's object, not by the fixture. It must not be used once a test has destroyed
    // the component.
    Recorder* rec;
};

TEST_F(Pointers, DragThresholdIsStrict) {
    // distance moved from the press, then whether a drag (and no click) followed
    struct Case {
        Vec2 to;
        bool drags;
    };
    // The limit is a straight-line distance of 10, and only more than that drags. (106, 108) is 6
    // and 8 away, exactly 10, and stays a tap although the two steps add up to 14. (110.5, 100) is
    // just beyond and drags.
    const Case cases[] = {{{100, 100}, false},
                          {{110, 100}, false},
                          {{106, 108}, false},
                          {{110.5f, 100}, true},
                          {{100, 160}, true}};
    for (const Case& c : cases) {
        // Discards whatever a case before may have left in the log.
        Take();
        Down({100, 100});
        Move(c.to);
        Up(c.to);
        // One move past the threshold gives both BeginDrag and the first Drag. On release the
        // order is Up, Click, EndDrag; the click still comes because the release is over the pad.
        const Events drag = {"pad.Down", "pad.BeginDrag", "pad.Drag@" + std::to_string(int(c.to.x)),
                             "pad.Up",   "pad.Click",     "pad.EndDrag"};
        const Events tap = {"pad.Down", "pad.Up", "pad.Click"};
        EXPECT_EQ(Take(), c.drags ? drag : tap) << c.to.x << "," << c.to.y;
    }
}

TEST_F(Pointers, DragFollowsThePointerAndClickNeedsTheReleaseOverThePress) {
    MakeWidget("elsewhere", canvas, 500, 500, 100, 100);
    Down({100, 100});
    Move({150, 100});
    Move({200, 100});
    Move({550, 550});  // dragged off the pad, released over another widget
    Up({550, 550});
    // The pad keeps the drag after the pointer has left it and gets the Up as the pressed object.
    // Click is missing because the release is over "elsewhere", but EndDrag still closes the drag.
    EXPECT_EQ(Take(), (Events{"pad.Down", "pad.BeginDrag", "pad.Drag@150", "pad.Drag@200",
                              "pad.Drag@550", "pad.Up", "pad.EndDrag"}));
    // A press outside every widget never reaches the pad, even when released over it.
    Down({650, 1000});
    // Over the pad by now, yet neither a drag nor a click may start, since the press found no
    // target.
    Move({100, 100});
    Up({100, 100});
    EXPECT_EQ(Take(), Events{});
}

TEST_F(Pointers, EventsBubbleToTheNearestHandlerAndFingersAreIndependent) {
    // "label" carries the hit image but no handler: the pad above it receives.
    MakeWidget("label", pad, 10, 10, 50, 50);
    GameObject* other = MakeWidget("other", canvas, 500, 0, 100, 100);
    other->AddComponent<Recorder>(&log, "other");
    // The two presses are nested: finger 1 goes down and up on "other" while finger 0 holds the
    // pad. Each finger has to remember its own pressed object, or the pad would lose its click.
    Down({20, 20}, 0);
    Down({550, 50}, 1);
    Up({550, 50}, 1);
    Up({20, 20}, 0);
    EXPECT_EQ(Take(),
              (Events{"pad.Down", "other.Down", "other.Up", "other.Click", "pad.Up", "pad.Click"}));
    // An Indirect finger (Space) touches nothing.
    Input::InjectMouseMove({550, 50});
    // The mouse rests over "other", so a finger treated as aimed would leave entries in the log.
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(Take(), Events{});
    // A disabled handler receives nothing.
    rec->SetEnabled(false);
    Down({20, 20});
    Up({20, 20});
    EXPECT_EQ(Take(), Events{});
}

TEST_F(Pointers, AHandlerMayHideItsOwnObjectAndEventsGoOnWhileTimeIsStopped) {
    // Pointer events must not depend on scaled time, or a pause menu could not be pressed.
    Time::SetTimeScale(0);
    // Hides the pad while its own Down is being delivered. The move and the release that follow
    // must then skip it: no drag, no Up and no Click.
    rec->onDown = [this] { pad->SetActive(false); };
    Down({100, 100});
    Move({200, 100});
    Up({200, 100});
    EXPECT_EQ(Take(), Events{"pad.Down"});
    // Cleared before the second round; otherwise the pad would hide itself again and its Up and
    // Click would be missing.
    rec->onDown = nullptr;
    pad->SetActive(true);
    Down({100, 100});
    Up({100, 100});
    EXPECT_EQ(Take(), (Events{"pad.Down", "pad.Up", "pad.Click"}));
}

TEST_F(Pointers, ADragReachesTheHandlersOfItsObjectAsTheyComeAndGo) {
    Down({100, 100});
    Move({150, 100});
    EXPECT_EQ(Take(), (Events{"pad.Down", "pad.BeginDrag", "pad.Drag@150"}));
    // A second handler joins mid-drag, next to a component of another type.
    pad->AddComponent<Recorder>(&log, "late");
    // The new component shares in the running drag from its next move on, without a BeginDrag of
    // its own. The handlers are called in the order in which they were added.
    Move({200, 100});
    EXPECT_EQ(Take(), (Events{"pad.Drag@200", "late.Drag@200"}));
    // The first one goes; a new one (whose storage may well be the freed one's) takes its turn.
    scene().Destroy(rec);
    Frame();
    Move({250, 100});
    EXPECT_EQ(Take(), Events{"late.Drag@250"});
    // If its memory is that of the destroyed recorder, a handler list remembered by address could
    // mistake one for the other. The expected order puts "new" after "late", in its own turn.
    pad->AddComponent<Recorder>(&log, "new");
    Move({300, 100});
    EXPECT_EQ(Take(), (Events{"late.Drag@300", "new.Drag@300"}));
}

// --- Buttons -----------------------------------------------------------------------------------

TEST_F(UiTest, ButtonClicksOnlyWhileItAndItsGroupsAreInteractable) {
    GameObject* canvas = MakeCanvas("canvas");
    GameObject* panel = MakeWidget("panel", canvas, 0, 0, 720, 1280, false);
    GameObject* go = MakeWidget("button", panel, 100, 100, 200, 100);
    auto* button = go->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // The second listener adds a different amount, so the total shows that both ran once: a click
    // adds 1 + 10 = 11.
    button->onClick.AddListener([&] { clicks += 10; });
    auto tap = [&] {
        Down({150, 150});
        // While the finger is down, the button shows as pressed only if it may be used. The same
        // tap helper thus serves the enabled and the disabled rounds.
        EXPECT_EQ(button->isPressed(), button->IsInteractable());
        Up({150, 150});
        EXPECT_FALSE(button->isPressed());
    };
    tap();
    EXPECT_EQ(clicks, 11);
    button->interactable = false;
    tap();
    // Restored first, so that the group set below is the one reason left for refusing the tap.
    button->interactable = true;
    auto* group = panel->AddComponent<CanvasGroup>();
    // The group sits on the parent panel, so the button has to ask its ancestors and not just its
    // own flag.
    group->interactable = false;
    tap();
    // A click from code obeys the same rule as a tap and leaves the count at 11.
    button->Click();
    EXPECT_EQ(clicks, 11);
    group->interactable = true;
    button->Click();
    // The taps and the click refused in between added nothing: 11 + 11 = 22.
    EXPECT_EQ(clicks, 22);
}

TEST(ClickEvent, ListenersMayClearTheListWhileItRuns) {
    ClickEvent e;
    std::vector<int> order;
    e.AddListener([&] { order.push_back(1); });
    e.AddListener([&] {
        order.push_back(2);
        // Clears the list while this very listener is running, and the next line still reads its
        // captured references. Invoke therefore has to keep the running function alive beyond the
        // clear.
        e.RemoveAllListeners();
        e.AddListener([&] { order.push_back(4); });
    });
    e.AddListener([&] { order.push_back(3); });
    e.Invoke();
    e.Invoke();
    // The first Invoke runs 1 and 2; the third listener was removed before its turn, and the one
    // added meanwhile must wait. The second Invoke finds just that one and appends 4.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
}

}  // namespace
}  // namespace vorx::uitest
