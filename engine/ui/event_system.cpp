#include "engine/ui/event_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"

namespace vorx {
namespace {

EventSystem* g_current = nullptr;

// Deeper hierarchies than this are not laid out (no user interface comes close).
constexpr int kMaxUiDepth = 64;

float CanvasScale(const Canvas& canvas) {
    return canvas.scaleFactor > 0 ? canvas.scaleFactor : 1.0f;
}

// The screen as seen by a root canvas: its rectangle is centred on its pivot, like any other.
UiFrame RootFrame(const Canvas& canvas) {
    const float sf = CanvasScale(canvas);
    const float w = static_cast<float>(Screen::width()) / sf;
    const float h = static_cast<float>(Screen::height()) / sf;
    UiFrame f;
    f.origin = {static_cast<float>(Screen::width()) * 0.5f,
                static_cast<float>(Screen::height()) * 0.5f};
    f.scale = {sf, sf};
    f.rect = {-w * 0.5f, -h * 0.5f, w, h};
    return f;
}

// The frame of `go` inside `parent`: objects without a RectTransform share their parent's.
UiFrame ChildFrame(const UiFrame& parent, const GameObject& go) {
    const RectTransform* rt = go.GetComponent<RectTransform>();
    if (!rt) return parent;
    const Rect r = rt->RectIn(parent.rect);
    const Vec2 pivot = rt->PivotIn(parent.rect);
    const Vec3 s = go.transform()->localScale();
    UiFrame f;
    f.origin = parent.ToScreen(pivot);
    f.scale = {parent.scale.x * s.x, parent.scale.y * s.y};
    f.rect = {r.x - pivot.x, r.y - pivot.y, r.width, r.height};
    return f;
}

bool BlocksRaycasts(const GameObject& go) {
    const CanvasGroup* g = go.GetComponent<CanvasGroup>();
    return !g || !g->enabled() || g->blocksRaycasts;
}

// Casting across to a handler interface walks the class hierarchy and is slow (a drag delivers
// one cast per component every frame), so the answers are kept. Whether a component implements
// an interface depends only on its dynamic type: each pair of type and interface is cast once.
// The answers sit in a small direct-mapped table (a few dozen pairs exist); a pair that lands
// on a slot taken by another only costs its cast again.
bool Implements(Component* c, const std::type_info& handler, bool (*cast)(Component*)) {
    struct Known {
        const std::type_info* type = nullptr;
        const std::type_info* handler = nullptr;
        bool implements = false;
    };
    static constexpr size_t kSlots = 128;
    static std::array<Known, kSlots> known;
    const std::type_info* type = &typeid(*c);
    const auto mix =
        reinterpret_cast<uintptr_t>(type) ^ (reinterpret_cast<uintptr_t>(&handler) >> 3);
    Known& k = known[(mix ^ (mix >> 7) ^ (mix >> 13)) % kSlots];
    if (k.type == type && k.handler == &handler) return k.implements;
    const bool implements = cast(c);
    k = {type, &handler, implements};
    return implements;
}

template <class T>
bool CastsTo(Component* c) {
    return dynamic_cast<T*>(c) != nullptr;
}

// `c` as handler interface T, or null. For the few components cast last the result itself is
// kept too, held by handle so that a freed component is never mistaken for a new one at the
// same address.
template <class T>
T* AsHandler(Component* c) {
    if (!Implements(c, typeid(T), &CastsTo<T>)) return nullptr;
    struct Recent {
        Ref<Component> component;
        T* handler = nullptr;
    };
    static std::array<Recent, 4> recent;
    static size_t nextRecent = 0;
    for (const Recent& r : recent)
        if (r.component.get() == c) return r.handler;
    T* h = dynamic_cast<T*>(c);
    recent[nextRecent] = {c, h};
    nextRecent = (nextRecent + 1) % recent.size();
    return h;
}

// Calls `fn` on every active and enabled component of `target` implementing T.
template <class T>
void Execute(const Ref<GameObject>& target, PointerEventData& data,
             void (T::*fn)(PointerEventData&)) {
    GameObject* go = target.get();
    if (!go || !go->activeInHierarchy()) return;
    // By index: a handler may add components to its own object.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        if (T* h = AsHandler<T>(c)) (h->*fn)(data);
        if (!target.get()) return;
    }
}

}  // namespace

Rect UiFrame::ScreenRect() const {
    const Vec2 a = ToScreen(rect.min());
    const Vec2 b = ToScreen(rect.max());
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

// --- RectTransformUtility ---------------------------------------------------------------------

bool RectTransformUtility::FrameOf(const RectTransform* rect, UiFrame& out) {
    if (!rect) return false;
    // The chain from `rect` up to the scene root; the root canvas is the topmost Canvas on it.
    std::array<const GameObject*, kMaxUiDepth> chain;
    int depth = 0;
    int root = -1;
    for (const Transform* t = rect->transform(); t; t = t->parent()) {
        if (depth == kMaxUiDepth) return false;
        chain[static_cast<size_t>(depth)] = t->gameObject();
        if (t->gameObject()->GetComponent<Canvas>()) root = depth;
        ++depth;
    }
    if (root < 0) return false;
    const Canvas* canvas = chain[static_cast<size_t>(root)]->GetComponent<Canvas>();
    if (canvas->renderMode != RenderMode::ScreenSpaceOverlay) return false;
    UiFrame f = RootFrame(*canvas);
    for (int i = root - 1; i >= 0; --i)
        f = ChildFrame(f, *chain[static_cast<size_t>(i)]);
    out = f;
    return true;
}

Vec2 RectTransformUtility::RectSize(const RectTransform* rect) {
    UiFrame f;
    return FrameOf(rect, f) ? f.rect.size() : Vec2{};
}

Vec2 RectTransformUtility::PivotScreenPoint(const RectTransform* rect) {
    UiFrame f;
    return FrameOf(rect, f) ? f.origin : Vec2{};
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect,
                                                        Vec2 screenPoint) {
    UiFrame f;
    return FrameOf(rect, f) && f.ScreenRect().Contains(screenPoint);
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect,
                                                              Vec2 screenPoint,
                                                              const Camera* /*cam*/,
                                                              Vec2& localPoint) {
    UiFrame f;
    if (!FrameOf(rect, f) || f.scale.x == 0 || f.scale.y == 0) return false;
    localPoint = {(screenPoint.x - f.origin.x) / f.scale.x,
                  (screenPoint.y - f.origin.y) / f.scale.y};
    return true;
}

// --- EventSystem ------------------------------------------------------------------------------

EventSystem::EventSystem(Engine& engine) : m_engine(&engine) {
    VORX_ASSERT(!g_current && "only one EventSystem may be installed at a time");
    g_current = this;
    m_pointers.resize(Input::kMaxTouches);
    m_canvases.reserve(16);
    m_hits.reserve(32);
    m_candidates.reserve(64);
    engine.AddSystem(this);
}

EventSystem::~EventSystem() {
    // The engine may already be gone when the system outlives it.
    if (Engine::HasCurrent() && &Engine::Current() == m_engine) m_engine->RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
}

EventSystem* EventSystem::current() {
    return g_current;
}

void EventSystem::FrameStep(float /*dt*/, float unscaledDt) {
    Input::BeginFrame();
    const int count = Input::touchCount();
    for (int i = 0; i < count; ++i) {
        const Touch t = Input::GetTouch(i);
        if (t.type == TouchType::Indirect) continue;
        Pointer* p = FindPointer(t.fingerId);
        switch (t.phase) {
            case TouchPhase::Began:
                if (!p) p = NewPointer(t.fingerId);
                if (!p) break;
                p->data.position = t.position;
                ProcessPress(*p);
                break;
            case TouchPhase::Moved:
                // A finger already down when the system started has no press: ignored.
                if (p) ProcessMove(*p, t.position);
                break;
            case TouchPhase::Stationary:
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (p) ProcessRelease(*p, t.position, t.phase == TouchPhase::Canceled);
                break;
        }
    }
    UpdateNavigation(unscaledDt);
    // After the presses, so a field pressed this frame takes this frame's typing.
    InputField::ProcessFocusedInput();
}

void EventSystem::SceneUnloading() {
    // Committed while the scene is still whole, so its listeners find what they write to.
    if (InputField* field = InputField::focused()) field->DeactivateInputField();
    for (Pointer& p : m_pointers) {
        const int id = p.data.pointerId;
        p.data = PointerEventData{};
        p.data.pointerId = id;
    }
    m_selected = nullptr;
    m_heldDirection = -1;
}

EventSystem::Pointer* EventSystem::FindPointer(int id) {
    for (Pointer& p : m_pointers)
        if (p.active && p.data.pointerId == id) return &p;
    return nullptr;
}

EventSystem::Pointer* EventSystem::NewPointer(int id) {
    for (Pointer& p : m_pointers) {
        if (p.active) continue;
        p.active = true;
        p.data = PointerEventData{};
        p.data.pointerId = id;
        return &p;
    }
    return nullptr;
}

void EventSystem::ProcessPress(Pointer& p) {
    PointerEventData& d = p.data;
    d.pressPosition = d.position;
    d.delta = Vec2{};
    d.dragging = false;
    d.eligibleForClick = true;
    Raycast(d.position, d.pointerCurrentRaycast);
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    GameObject* hit = d.pointerCurrentRaycast.gameObject.get();
    // The pointer is in use: the navigation focus goes.
    m_selected = nullptr;
    // A press outside the focused text field ends its edit before anything else hears it.
    InputField::PointerPressed(hit);
    GameObject* press = GetEventHandler<IPointerDownHandler>(hit);
    // A widget that only clicks is pressed too, so its click can complete.
    if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
    d.rawPointerPress = hit;
    d.pointerPress = press;
    d.pointerClick = GetEventHandler<IPointerClickHandler>(hit);
    d.pointerDrag = GetEventHandler<IDragHandler>(hit);
    d.pressEventCamera = nullptr;  // overlay canvases only
    Execute(d.pointerPress, d, &IPointerDownHandler::OnPointerDown);
}

void EventSystem::ProcessMove(Pointer& p, Vec2 position) {
    PointerEventData& d = p.data;
    const Vec2 delta = position - d.position;
    if (delta == Vec2{}) return;
    d.delta = delta;
    d.position = position;
    if (!d.pointerDrag) return;
    if (!d.dragging && (d.position - d.pressPosition).magnitude() > pixelDragThreshold) {
        Execute(d.pointerDrag, d, &IBeginDragHandler::OnBeginDrag);
        d.dragging = true;
    }
    if (!d.dragging) return;
    // A drag receiver other than the pressed widget takes the pointer over.
    if (d.pointerPress.get() != d.pointerDrag.get()) {
        Execute(d.pointerPress, d, &IPointerUpHandler::OnPointerUp);
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    Execute(d.pointerDrag, d, &IDragHandler::OnDrag);
}

void EventSystem::ProcessRelease(Pointer& p, Vec2 position, bool canceled) {
    PointerEventData& d = p.data;
    d.delta = position - d.position;
    d.position = position;
    Raycast(d.position, d.pointerCurrentRaycast);
    Execute(d.pointerPress, d, &IPointerUpHandler::OnPointerUp);
    GameObject* clickHere =
        GetEventHandler<IPointerClickHandler>(d.pointerCurrentRaycast.gameObject);
    if (!canceled && d.eligibleForClick && clickHere && d.pointerClick.get() == clickHere)
        Execute(d.pointerClick, d, &IPointerClickHandler::OnPointerClick);
    if (d.dragging) Execute(d.pointerDrag, d, &IEndDragHandler::OnEndDrag);
    p.active = false;
    p.data = PointerEventData{};
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    for (const Pointer& p : m_pointers)
        if (p.active && p.data.pointerId == pointerId)
            return p.data.rawPointerPress.get() != nullptr;
    return false;
}

GameObject* EventSystem::FindHandler(GameObject* go, const std::type_info& handler,
                                     bool (*implements)(Component*)) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        GameObject* candidate = t->gameObject();
        for (const auto& c : candidate->components())
            if (c->isActiveAndEnabled() && Implements(c.get(), handler, implements))
                return candidate;
    }
    return nullptr;
}

// --- Raycasting -------------------------------------------------------------------------------

void EventSystem::CollectCanvases() {
    // The registry holds the active and enabled canvases in creation order; keep the root
    // overlay ones that are not being destroyed.
    m_canvases.clear();
    for (Canvas* c : Canvas::ActiveCanvases()) {
        GameObject* go = c->gameObject();
        if (go->IsDestroying() || c->IsDestroying() ||
            c->renderMode != RenderMode::ScreenSpaceOverlay)
            continue;
        if (go->scene() != &m_engine->scene()) continue;
        const Transform* parent = go->transform()->parent();
        if (parent && parent->gameObject()->GetComponentInParent<Canvas>()) continue;
        m_canvases.push_back(c);
    }
}

void EventSystem::RaycastNode(Transform* node, const UiFrame& parent, Vec2 point, int sortingOrder,
                              int& depth, std::vector<RaycastResult>& out) {
    GameObject* go = node->gameObject();
    if (!go->activeSelf() || !BlocksRaycasts(*go)) return;
    const UiFrame frame = ChildFrame(parent, *go);
    const Image* image = go->GetComponent<Image>();
    if (image && image->enabled() && image->raycastTarget && frame.ScreenRect().Contains(point))
        out.push_back({go, sortingOrder, depth, point});
    ++depth;
    for (int i = 0; i < node->childCount(); ++i)
        RaycastNode(node->GetChild(i), frame, point, sortingOrder, depth, out);
}

int EventSystem::RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) {
    out.clear();
    CollectCanvases();
    int depth = 0;
    for (Canvas* canvas : m_canvases) {
        GameObject* go = canvas->gameObject();
        if (!BlocksRaycasts(*go)) continue;
        const UiFrame root = RootFrame(*canvas);
        // The canvas covers the whole screen: its own Image, if any, is hit everywhere on it.
        const Image* image = go->GetComponent<Image>();
        if (image && image->enabled() && image->raycastTarget &&
            root.ScreenRect().Contains(screenPoint))
            out.push_back({go, canvas->sortingOrder, depth, screenPoint});
        ++depth;
        Transform* t = go->transform();
        for (int i = 0; i < t->childCount(); ++i)
            RaycastNode(t->GetChild(i), root, screenPoint, canvas->sortingOrder, depth, out);
    }
    // Top-most first: higher sorting order, then drawn later (canvases in creation order).
    std::sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
    return static_cast<int>(out.size());
}

bool EventSystem::Raycast(Vec2 screenPoint, RaycastResult& result) {
    if (RaycastAll(screenPoint, m_hits) == 0) {
        result = RaycastResult{};
        result.screenPosition = screenPoint;
        return false;
    }
    result = m_hits.front();
    return true;
}

// --- Focus navigation -------------------------------------------------------------------------

namespace {

// The arrow key of each MoveDirection, in enum order.
constexpr std::array<KeyCode, 4> kDirectionKeys = {KeyCode::LeftArrow, KeyCode::RightArrow,
                                                   KeyCode::UpArrow, KeyCode::DownArrow};

// Screen directions are y up.
Vec2 DirectionVector(MoveDirection d) {
    switch (d) {
        case MoveDirection::Left:
            return {-1, 0};
        case MoveDirection::Right:
            return {1, 0};
        case MoveDirection::Up:
            return {0, 1};
        case MoveDirection::Down:
            return {0, -1};
    }
    return {};
}

// Sideways distance weighs this much more than distance along the direction: the control
// straight below beats a nearer one off to the side. Entering from an edge, nearness to the
// edge counts most.
constexpr float kSidewaysWeight = 2;
constexpr float kEntrySidewaysWeight = 0.25f;

}  // namespace

bool EventSystem::IsReachable(GameObject* control) {
    UiFrame frame;
    if (!control || !control->activeInHierarchy() ||
        !RectTransformUtility::FrameOf(control->GetComponent<RectTransform>(), frame))
        return false;
    const Vec2 centre = frame.ScreenRect().center();
    // Off the screen (a panel parked beside it) nothing can press it.
    if (centre.x < 0 || centre.y < 0 || centre.x > static_cast<float>(Screen::width()) ||
        centre.y > static_cast<float>(Screen::height()))
        return false;
    RaycastResult result;
    if (!Raycast(centre, result) || !result.gameObject) return false;
    GameObject* target = result.gameObject.get();
    if (GetEventHandler<IPointerClickHandler>(target) == control ||
        GetEventHandler<IPointerDownHandler>(target) == control ||
        GetEventHandler<IDragHandler>(target) == control)
        return true;
    // A control that takes pointer events is reached only through them.
    if (GetEventHandler<IPointerClickHandler>(control) == control ||
        GetEventHandler<IPointerDownHandler>(control) == control ||
        GetEventHandler<IDragHandler>(control) == control)
        return false;
    for (const Transform* t = target->transform(); t; t = t->parent())
        if (t->gameObject() == control) return true;
    return false;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    m_selected = go && go->GetComponent<Selectable>() ? go : nullptr;
}

Selectable* EventSystem::ValidSelection() {
    GameObject* go = m_selected.get();
    if (!go) return nullptr;
    Selectable* s = go->GetComponent<Selectable>();
    if (s && s->isActiveAndEnabled() && s->IsInteractable() && IsReachable(go)) return s;
    m_selected = nullptr;
    return nullptr;
}

void EventSystem::CandidateNode(Transform* node, const UiFrame& parent) {
    GameObject* go = node->gameObject();
    if (!go->activeSelf() || !BlocksRaycasts(*go)) return;
    const UiFrame frame = ChildFrame(parent, *go);
    if (const Selectable* s = go->GetComponent<Selectable>();
        s && s->isActiveAndEnabled() && s->navigable && s->IsInteractable())
        m_candidates.push_back({go, frame.ScreenRect(), s->focusFirst});
    for (int i = 0; i < node->childCount(); ++i)
        CandidateNode(node->GetChild(i), frame);
}

void EventSystem::CollectCandidates() {
    m_candidates.clear();
    CollectCanvases();
    for (Canvas* canvas : m_canvases) {
        GameObject* go = canvas->gameObject();
        if (!BlocksRaycasts(*go)) continue;
        const UiFrame root = RootFrame(*canvas);
        Transform* t = go->transform();
        for (int i = 0; i < t->childCount(); ++i)
            CandidateNode(t->GetChild(i), root);
    }
    // Raycasting collects the canvases again: the walk above is done with them.
    std::erase_if(m_candidates, [this](const Candidate& c) { return !IsReachable(c.go); });
}

bool EventSystem::Navigate(MoveDirection direction) {
    Selectable* current = ValidSelection();
    if (current && current->OnMove(direction)) return true;
    CollectCandidates();
    if (!current)
        for (const Candidate& c : m_candidates)
            if (c.focusFirst) {
                m_selected = c.go;
                return true;
            }
    const Vec2 dir = DirectionVector(direction);
    const float sidewaysWeight = current ? kSidewaysWeight : kEntrySidewaysWeight;
    Vec2 from;
    if (current) {
        UiFrame frame;
        RectTransformUtility::FrameOf(current->gameObject()->GetComponent<RectTransform>(), frame);
        from = frame.ScreenRect().center();
    } else {
        // Entering from the edge opposite the direction, at its middle.
        const float w = static_cast<float>(Screen::width()),
                    h = static_cast<float>(Screen::height());
        from = Vec2{w * 0.5f, h * 0.5f} - Vec2{dir.x * w * 0.5f, dir.y * h * 0.5f};
    }
    GameObject* best = nullptr;
    float bestScore = 0;
    for (const Candidate& c : m_candidates) {
        if (current && c.go == current->gameObject()) continue;
        const Vec2 d = c.screenRect.center() - from;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 0.5f) continue;  // not that way
        const float sideways = std::fabs(d.x * dir.y - d.y * dir.x);
        const float score = along + sidewaysWeight * sideways;
        if (!best || score < bestScore) {
            best = c.go;
            bestScore = score;
        }
    }
    if (!best) return false;
    m_selected = best;
    return true;
}

bool EventSystem::Submit() {
    Selectable* s = ValidSelection();
    if (!s) return false;
    s->OnSubmit();
    return true;
}

void EventSystem::UpdateNavigation(float unscaledDt) {
    // A focus that can no longer be pressed (hidden, covered, switched off) goes. Not in the
    // frame the screen changed size: the canvases take their new scale when next drawn, so
    // until then the layout is half old and half new.
    const bool resized = Screen::width() != m_screenWidth || Screen::height() != m_screenHeight;
    m_screenWidth = Screen::width();
    m_screenHeight = Screen::height();
    if (m_selected && !resized) ValidSelection();
    // A text field takes the keys while it is edited.
    if (InputField::focused()) {
        m_heldDirection = -1;
        return;
    }
    for (size_t i = 0; i < kDirectionKeys.size(); ++i) {
        if (!Input::GetKeyDown(kDirectionKeys[i])) continue;
        m_heldDirection = static_cast<int>(i);
        m_heldSeconds = 0;
        m_nextRepeat = navigationRepeatDelay;
        Navigate(static_cast<MoveDirection>(i));
    }
    if (m_heldDirection >= 0) {
        const size_t held = static_cast<size_t>(m_heldDirection);
        if (!Input::GetKey(kDirectionKeys[held])) {
            m_heldDirection = -1;
        } else if (!Input::GetKeyDown(kDirectionKeys[held])) {
            m_heldSeconds += unscaledDt;
            // Only a focus already there repeats: a direction held from play into a menu picks
            // nothing by itself.
            if (m_heldSeconds >= m_nextRepeat && m_selected) {
                m_nextRepeat += std::max(0.01f, navigationRepeatInterval);
                Navigate(static_cast<MoveDirection>(m_heldDirection));
            }
        }
    }
    if (Input::GetKeyDown(KeyCode::Return) && Submit()) Input::UseKeyDown(KeyCode::Return);
}

}  // namespace vorx
