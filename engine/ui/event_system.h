#pragma once
// The user-interface event system: turns fingers into pointer events on widgets.
//
// It is an engine system, built next to the engine by whoever builds it (like TweenSystem):
//
//   Engine engine(std::make_unique<ManualClock>());
//   EventSystem events(engine);   // added to the frame; EventSystem::current()
//
// Each frame, at the engine's frame stage (after Update and routines, before tweens and
// LateUpdate), it applies the queued input (Input::BeginFrame), delivers the pointer events
// of every Direct finger (see pointer_handler.h for the order), and then hands the frame's
// typed text and Enter/Esc to the focused InputField (see input_field.h); a press outside that
// field ends its edit before the press is delivered. In between it runs focus navigation (see
// below). So handlers run once per frame,
// also while game time is stopped, and what they set is read by the next frame's fixed steps
// and Update. Headless runs work the same way: tests and the autopilot queue input with
// Input::Inject* and step the engine.
//
// Raycasting: screen-space overlay canvases only (world-space canvases are labels and catch no
// pointer). The candidates are enabled Images with raycastTarget on active objects under an
// active, enabled root Canvas; a CanvasGroup with blocksRaycasts off removes its whole subtree.
// The top-most hit wins: the highest canvas sortingOrder, then (same order) the canvas created
// later, then within a canvas the widget drawn last (depth first, later siblings on top).
// Nested canvases draw with their root canvas.
//
// Focus navigation (keyboard arrows and Enter; the window maps a pad's d-pad and left stick to
// the arrows and its A to Enter): at most one control (a Selectable: Button, Slider,
// InputField) has the focus. The controls navigation considers are the navigable, interactable
// Selectables a press at their centre would reach right now (on the screen, nothing on top), so
// a popup with a backdrop keeps the focus inside it. A direction first offers itself to the
// focused control (a slider steps); otherwise the focus moves to the nearest such control in
// that direction, measured between rectangle centres with sideways distance counted double.
// With nothing focused, a fresh press of a direction focuses the reachable control marked
// focusFirst, or else enters the screen from the opposite edge (Down takes the top-most control). A
// held direction repeats while something has the focus. Enter submits the focused control and is
// used up. Any pointer press, or the focused control becoming unreachable, takes the focus away;
// nothing navigates while a text field is edited.

#include <typeinfo>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/pointer_handler.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace vorx {

class Canvas;
class GameObject;
class Transform;

/// Where a rectangle of a screen-space canvas sits on the screen: local canvas units (origin at
/// the rectangle's pivot) map to screen pixels as screen = origin + scale * local.
struct UiFrame {
    Vec2 origin;
    Vec2 scale{1, 1};
    /// The rectangle in its own local units.
    Rect rect;

    /// Local point -> screen pixels.
    Vec2 ToScreen(Vec2 local) const { return origin + Vec2{scale.x * local.x, scale.y * local.y}; }
    /// The rectangle in screen pixels.
    Rect ScreenRect() const;
};

/// Layout of rect transforms on screen-space canvases (scale applied, rotation ignored).
class RectTransformUtility {
public:
    /// The frame of `rect` on the screen, from its root canvas (size from Screen, times the
    /// canvas scaleFactor) down through every RectTransform and local scale on the way. False
    /// when `rect` is not under a screen-space overlay canvas.
    static bool FrameOf(const RectTransform* rect, UiFrame& out);
    /// Size of `rect` in canvas units (anchors resolved); zero when it is not laid out.
    static Vec2 RectSize(const RectTransform* rect);
    /// Screen pixels of `rect`'s pivot (its position on the screen); zero when not laid out.
    static Vec2 PivotScreenPoint(const RectTransform* rect);
    /// True when `screenPoint` lies inside `rect` on the screen.
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vec2 screenPoint);
    /// `screenPoint` in `rect`'s local units (origin at its pivot). `cam` is for camera
    /// canvases and is null for overlay ones. False when `rect` is not laid out or is scaled
    /// to nothing.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vec2 screenPoint,
                                                   const Camera* cam, Vec2& localPoint);
};

class EventSystem final : public EngineSystem {
public:
    /// Adds itself to `engine` and becomes EventSystem::current(). One at a time.
    explicit EventSystem(Engine& engine);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    /// The installed system, or nullptr.
    static EventSystem* current();

    /// Screen pixels a pointer must move away from its press position, strictly more, before a
    /// drag starts. A pointer that never gets further is a tap.
    float pixelDragThreshold = 10;

    /// Applies the frame's input, delivers pointer events, then edits the focused text field.
    void FrameStep(float dt, float unscaledDt) override;
    /// Commits the focused text field and forgets every pointer's targets (the fingers
    /// themselves stay down).
    void SceneUnloading() override;

    /// Every raycast target under `screenPoint`, top-most first, into `out` (cleared first).
    /// Returns the count. Reusing one vector allocates nothing in steady use.
    int RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out);
    /// The top-most raycast target under `screenPoint`; false (and an empty result) if none.
    bool Raycast(Vec2 screenPoint, RaycastResult& result);
    /// True while finger `pointerId` is down and was pressed over a widget.
    bool IsPointerOverGameObject(int pointerId = 0) const;
    /// The object receiving handler interface T for a hit on `go`: `go` or its nearest
    /// ancestor with an active and enabled component implementing T; nullptr if none.
    template <class T>
    static GameObject* GetEventHandler(GameObject* go);
    /// True when a press at the centre of `control`'s rectangle reaches it: the centre is on the
    /// screen and the top-most target there resolves to `control` (for a control that takes no
    /// pointer events, when the target is it or inside it).
    bool IsReachable(GameObject* control);

    // --- Focus navigation -----------------------------------------------------------------
    /// Seconds a held direction waits before it repeats, and between repeats (real time).
    float navigationRepeatDelay = 0.45f;
    float navigationRepeatInterval = 0.12f;

    /// The object of the focused control, or nullptr.
    GameObject* currentSelectedGameObject() const { return m_selected.get(); }
    /// Gives the focus to `go`'s Selectable (nullptr, or an object without one: no focus).
    void SetSelectedGameObject(GameObject* go);
    /// One step of navigation, as a fresh press of the direction: the focused control may use
    /// it, else the focus moves (see the header comment). True when something changed.
    bool Navigate(MoveDirection direction);
    /// Submits the focused control (as Enter); false when nothing has the focus.
    bool Submit();

private:
    struct Pointer {
        PointerEventData data;
        bool active = false;
    };

    Pointer* FindPointer(int id);
    Pointer* NewPointer(int id);
    void ProcessPress(Pointer& p);
    void ProcessMove(Pointer& p, Vec2 position);
    void ProcessRelease(Pointer& p, Vec2 position, bool canceled);
    void CollectCanvases();
    void RaycastNode(Transform* node, const UiFrame& parent, Vec2 point, int sortingOrder,
                     int& depth, std::vector<RaycastResult>& out);

    struct Candidate {
        GameObject* go;
        Rect screenRect;
        bool focusFirst;
    };
    /// The focused Selectable, after dropping a focus that can no longer be pressed.
    Selectable* ValidSelection();
    /// Every control navigation may land on now, into m_candidates.
    void CollectCandidates();
    void CandidateNode(Transform* node, const UiFrame& parent);
    /// Arrow keys (with repeat) and Enter, once per frame.
    void UpdateNavigation(float unscaledDt);
    /// The object `GetEventHandler` looks for: `implements` tells whether a component casts to
    /// interface `handler` (asked once per component type).
    static GameObject* FindHandler(GameObject* go, const std::type_info& handler,
                                   bool (*implements)(Component*));

    Engine* m_engine;
    std::vector<Pointer> m_pointers;
    std::vector<Canvas*> m_canvases;  // scratch: root overlay canvases of the scene
    std::vector<RaycastResult> m_hits;
    std::vector<Candidate> m_candidates;  // scratch of CollectCandidates
    Ref<GameObject> m_selected;
    int m_heldDirection = -1;  // MoveDirection held since its press; -1 none
    float m_heldSeconds = 0;
    float m_nextRepeat = 0;
    int m_screenWidth = 0, m_screenHeight = 0;  // as last seen by UpdateNavigation
};

template <class T>
GameObject* EventSystem::GetEventHandler(GameObject* go) {
    return FindHandler(go, typeid(T), [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
}

}  // namespace vorx
