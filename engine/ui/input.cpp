/*
 * Queues touch, mouse, key and text events and turns them into a per-frame snapshot that polling
 * code reads. Injected events pass the installed tap, if any, and join one queue; BeginFrame ages
 * the last snapshot and applies events from the front until one does not fit the frame. With mouse
 * simulation on, button 0 also drives a Direct finger, and button 1 or Space an Indirect one. The
 * getters read the state left by the latest BeginFrame, so it must run once per frame before them.
 */
#include "engine/ui/input.h"

#include <array>
#include <string>
#include <vector>

namespace vorx {

bool Input::simulateTouchWithMouse = true;

namespace {

constexpr int kMouseButtons = 3;
constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

struct Event {
    enum class Kind : uint8_t { Touch, MouseMove, MouseButton, Key, Text, Composition };
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    bool down = false;
    int id = 0;  // finger id, mouse button or key
    Vec2 position;
    uint32_t text = 0;  // Text, Composition: index into State::texts
};

// Slots 0 to count - 1 are in use, in press order. A lifted finger keeps its slot until the next
// BeginFrame, so its Ended or Canceled phase can be read for one frame.
struct Finger {
    Touch touch;
    bool changed = false;  // changed phase or position in the frame being applied
};

struct State {
    std::array<Finger, Input::kMaxTouches> fingers;
    int count = 0;
    Vec2 mouse;
    // The Down and Up arrays hold this frame's edges and are cleared by each BeginFrame; the plain
    // array holds the level and persists.
    std::array<bool, kMouseButtons> button{}, buttonDown{}, buttonUp{};
    std::array<bool, kKeyCount> key{}, keyDown{}, keyUp{};
    bool extraFinger = false;  // the simulated second finger is down
    std::vector<Event> queue;
    std::vector<std::string> texts;  // payloads of queued Text / Composition events
    std::string inputString;         // typed this frame
    std::string composition;         // the input method's composition, as last reported
};

// Not owned: whoever installs a tap must remove or replace it before destroying it.
InputTap* g_tap = nullptr;

// Lets the tap see the event; false when it dropped it.
bool Tapped(const InputEvent& e) {
    return !g_tap || g_tap->Take(e);
}

State& state() {
    static State s = [] {
        State fresh;
        fresh.queue.reserve(64);
        fresh.inputString.reserve(64);
        return fresh;
    }();
    return s;
}

int FindFinger(const State& s, int fingerId) {
    for (int i = 0; i < s.count; ++i)
        if (s.fingers[static_cast<size_t>(i)].touch.fingerId == fingerId) return i;
    return -1;
}

bool Lifted(TouchPhase p) {
    return p == TouchPhase::Ended || p == TouchPhase::Canceled;
}

// A finger changes at most once per frame (moves coalesce); "wait" keeps the event, and every
// event after it, for the next frame.
enum class Fit { Apply, Ignore, Wait };

// Decides without changing anything, so a waiting event can be retried next frame. Example: Began
// at (10,10), Moved to (15,10), Moved to (20,10) and Ended, all queued together, take three
// frames: Began alone, then both moves merged with a delta of (10,0), then Ended.
Fit FitTouch(const State& s, int fingerId, TouchPhase phase, Vec2 position) {
    const int at = FindFinger(s, fingerId);
    const Finger* f = at >= 0 ? &s.fingers[static_cast<size_t>(at)] : nullptr;
    switch (phase) {
        case TouchPhase::Began:
            // With every slot taken the new finger is dropped, and its later moves and release are
            // ignored too because no slot has its id.
            if (!f) return s.count < Input::kMaxTouches ? Fit::Apply : Fit::Ignore;
            // An id reused in the frame it was lifted waits until BeginFrame frees the old slot;
            // otherwise two slots would share one id. A Began for a finger still down is a
            // duplicate.
            return Lifted(f->touch.phase) ? Fit::Wait : Fit::Ignore;
        case TouchPhase::Moved:
            if (!f || Lifted(f->touch.phase)) return Fit::Ignore;
            // Moving now would overwrite the Began phase before anyone could read it.
            if (f->touch.phase == TouchPhase::Began) return Fit::Wait;
            return position == f->touch.position ? Fit::Ignore : Fit::Apply;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!f || Lifted(f->touch.phase)) return Fit::Ignore;
            // A release waits behind a press or move of the same frame, so readers see that phase
            // before the finger ends.
            return f->changed ? Fit::Wait : Fit::Apply;
        case TouchPhase::Stationary:
            return Fit::Ignore;
    }
    return Fit::Ignore;
}

// Call only after FitTouch answered Apply: that guarantees a free slot for Began and an existing
// finger for the other phases, neither of which is checked here.
void ApplyTouch(State& s, int fingerId, TouchPhase phase, Vec2 position, TouchType type) {
    if (phase == TouchPhase::Began) {
        Finger& f = s.fingers[static_cast<size_t>(s.count++)];
        f.touch = Touch{fingerId, position, position, Vec2{}, TouchPhase::Began, type};
        f.changed = true;
        return;
    }
    Finger& f = s.fingers[static_cast<size_t>(FindFinger(s, fingerId))];
    // Accumulates, so several moves in one frame add up to the whole distance since the last
    // frame. It must run before position is overwritten.
    f.touch.deltaPosition += position - f.touch.position;
    f.touch.position = position;
    f.touch.phase = phase;
    f.changed = true;
}

// Applies one event; false when it has to wait for the next frame.
bool Apply(State& s, const Event& e) {
    const bool simulate = Input::simulateTouchWithMouse;
    switch (e.kind) {
        case Event::Kind::Touch: {
            Fit fit = FitTouch(s, e.id, e.phase, e.position);
            if (fit == Fit::Wait) return false;
            if (fit == Fit::Apply) ApplyTouch(s, e.id, e.phase, e.position, TouchType::Direct);
            return true;
        }
        case Event::Kind::MouseMove: {
            if (simulate && s.button[0]) {
                Fit fit = FitTouch(s, 0, TouchPhase::Moved, e.position);
                // Returns before the mouse position is stored, so the mouse and its finger move
                // together when the event is retried.
                if (fit == Fit::Wait) return false;
                if (fit == Fit::Apply)
                    ApplyTouch(s, 0, TouchPhase::Moved, e.position, TouchType::Direct);
            }
            s.mouse = e.position;
            return true;
        }
        case Event::Kind::MouseButton: {
            const size_t b = static_cast<size_t>(e.id);
            // Consumes unknown buttons and repeats of the current state without an edge. A
            // negative id becomes a huge size_t and fails the same range test.
            if (b >= s.button.size() || s.button[b] == e.down) return true;
            // One edge per button and frame: a press and release queued together show up as Down
            // in one frame and Up in the next.
            if (s.buttonDown[b] || s.buttonUp[b]) return false;
            const TouchPhase phase = e.down ? TouchPhase::Began : TouchPhase::Ended;
            const bool moveFinger0 = simulate && b == 0;
            // The extra finger is down while button 1 or Space is held, so releasing one of them
            // while the other is still held does not lift it.
            const bool extra = e.down || s.key[static_cast<size_t>(KeyCode::Space)];
            const bool moveExtra = simulate && b == 1 && extra != s.extraFinger;
            // At most one of the two conditions below can hold, since they need different buttons.
            // If neither does, Ignore remains and only the button state changes.
            Fit fit = Fit::Ignore;
            if (moveFinger0) fit = FitTouch(s, 0, phase, s.mouse);
            if (moveExtra) fit = FitTouch(s, Input::kExtraFingerId, phase, s.mouse);
            if (fit == Fit::Wait) return false;
            if (fit == Fit::Apply)
                ApplyTouch(s, moveFinger0 ? 0 : Input::kExtraFingerId, phase, s.mouse,
                           moveFinger0 ? TouchType::Direct : TouchType::Indirect);
            // Updated even when the touch was ignored for lack of a slot, so the flag follows the
            // button and Space rather than the finger list.
            if (moveExtra) s.extraFinger = extra;
            s.button[b] = e.down;
            (e.down ? s.buttonDown : s.buttonUp)[b] = true;
            return true;
        }
        case Event::Kind::Key: {
            const size_t k = static_cast<size_t>(e.id);
            // Key 0 is never recorded, and a repeated down for a held key gives no new edge.
            if (k == 0 || k >= s.key.size() || s.key[k] == e.down) return true;
            if (s.keyDown[k] || s.keyUp[k]) return false;
            if (simulate && static_cast<KeyCode>(e.id) == KeyCode::Space) {
                // Mirror of the button 1 case: the state after this event is Space itself or
                // button 1 still being held.
                const bool extra = e.down || s.button[1];
                if (extra != s.extraFinger) {
                    const TouchPhase phase = extra ? TouchPhase::Began : TouchPhase::Ended;
                    Fit fit = FitTouch(s, Input::kExtraFingerId, phase, s.mouse);
                    if (fit == Fit::Wait) return false;
                    if (fit == Fit::Apply)
                        ApplyTouch(s, Input::kExtraFingerId, phase, s.mouse, TouchType::Indirect);
                    s.extraFinger = extra;
                }
            }
            s.key[k] = e.down;
            (e.down ? s.keyDown : s.keyUp)[k] = true;
            return true;
        }
        case Event::Kind::Text:
            // Several Text events in one frame append in order, whereas a composition replaces the
            // previous one and survives BeginFrame until another arrives.
            s.inputString += s.texts[e.text];
            return true;
        case Event::Kind::Composition:
            s.composition = s.texts[e.text];
            return true;
    }
    return true;
}

void Push(const Event& e) {
    state().queue.push_back(e);
}

// The payload's index is taken before it is appended, so it names the new entry.
void PushText(Event::Kind kind, std::string_view utf8) {
    State& s = state();
    Event e;
    e.kind = kind;
    e.text = static_cast<uint32_t>(s.texts.size());
    s.texts.emplace_back(utf8);
    s.queue.push_back(e);
}

}  // namespace

// Includes fingers lifted in this frame.
int Input::touchCount() {
    return state().count;
}

// The index is a slot, not a finger id, and shifts when an earlier finger is removed. Follow a
// finger across frames by its fingerId. An index out of range gives a default Touch.
Touch Input::GetTouch(int index) {
    const State& s = state();
    if (index < 0 || index >= s.count) return Touch{};
    return s.fingers[static_cast<size_t>(index)].touch;
}

Vec3 Input::mousePosition() {
    const Vec2 m = state().mouse;
    return {m.x, m.y, 0};
}

bool Input::GetMouseButton(int button) {
    return button >= 0 && button < kMouseButtons && state().button[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonDown(int button) {
    return button >= 0 && button < kMouseButtons && state().buttonDown[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonUp(int button) {
    return button >= 0 && button < kMouseButtons && state().buttonUp[static_cast<size_t>(button)];
}

bool Input::GetKey(KeyCode key) {
    return key < KeyCode::Count && state().key[static_cast<size_t>(key)];
}

bool Input::GetKeyDown(KeyCode key) {
    return key < KeyCode::Count && state().keyDown[static_cast<size_t>(key)];
}

bool Input::GetKeyUp(KeyCode key) {
    return key < KeyCode::Count && state().keyUp[static_cast<size_t>(key)];
}

// Opposite directions cancel: D with LeftArrow gives 1 - 1 = 0, while D with RightArrow still
// gives 1. Any other axis name reads 0.
float Input::GetAxisRaw(std::string_view axis) {
    auto held = [](KeyCode a, KeyCode b) { return GetKey(a) || GetKey(b); };
    if (axis == "Horizontal")
        return (held(KeyCode::D, KeyCode::RightArrow) ? 1.0f : 0.0f) -
               (held(KeyCode::A, KeyCode::LeftArrow) ? 1.0f : 0.0f);
    if (axis == "Vertical")
        return (held(KeyCode::W, KeyCode::UpArrow) ? 1.0f : 0.0f) -
               (held(KeyCode::S, KeyCode::DownArrow) ? 1.0f : 0.0f);
    return 0;
}

// Refers to the live buffer, which the next BeginFrame clears; copy the text to keep it longer.
const std::string& Input::inputString() {
    return state().inputString;
}

const std::string& Input::compositionString() {
    return state().composition;
}

// Hides the press from later readers in this frame only; GetKey still reports the key as held.
void Input::UseKeyDown(KeyCode key) {
    if (key < KeyCode::Count) state().keyDown[static_cast<size_t>(key)] = false;
}

void Input::SetTap(InputTap* tap) {
    g_tap = tap;
}

void Input::Feed(const InputEvent& e) {
    InputTap* const tap = g_tap;
    // With the tap removed, the Inject calls below reach the queue directly, so a tap is not
    // offered events that are fed in. It is put back at the end.
    g_tap = nullptr;
    switch (e.kind) {
        case InputEvent::Kind::Touch:
            InjectTouch(e.id, e.phase, e.position);
            break;
        case InputEvent::Kind::MouseMove:
            InjectMouseMove(e.position);
            break;
        case InputEvent::Kind::MouseButton:
            InjectMouseButton(e.id, e.down);
            break;
        case InputEvent::Kind::Key:
            if (e.id > 0 && e.id < kKeyCount) InjectKey(static_cast<KeyCode>(e.id), e.down);
            break;
        case InputEvent::Kind::Text:
            InjectText(e.text);
            break;
        case InputEvent::Kind::Composition:
            InjectComposition(e.text);
            break;
        case InputEvent::Kind::Reset:
            Reset();
            break;
    }
    g_tap = tap;
}

void Input::InjectText(std::string_view utf8) {
    // Empty text is dropped before the tap sees it. An empty composition does go through, since
    // that is how a composition is cleared.
    if (utf8.empty()) return;
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::Text;
    tapped.text = utf8;
    if (Tapped(tapped)) PushText(Event::Kind::Text, utf8);
}

void Input::InjectComposition(std::string_view utf8) {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::Composition;
    tapped.text = utf8;
    if (Tapped(tapped)) PushText(Event::Kind::Composition, utf8);
}

void Input::InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::Touch;
    tapped.id = fingerId;
    tapped.phase = phase;
    tapped.position = position;
    if (!Tapped(tapped)) return;
    Event e;
    e.kind = Event::Kind::Touch;
    e.id = fingerId;
    e.phase = phase;
    e.position = position;
    Push(e);
}

void Input::InjectMouseMove(Vec2 position) {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::MouseMove;
    tapped.position = position;
    if (!Tapped(tapped)) return;
    Event e;
    e.kind = Event::Kind::MouseMove;
    e.position = position;
    Push(e);
}

void Input::InjectMouseButton(int button, bool down) {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::MouseButton;
    tapped.id = button;
    tapped.down = down;
    if (!Tapped(tapped)) return;
    Event e;
    e.kind = Event::Kind::MouseButton;
    e.id = button;
    e.down = down;
    Push(e);
}

void Input::InjectKey(KeyCode key, bool down) {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::Key;
    tapped.id = static_cast<int>(key);
    tapped.down = down;
    if (!Tapped(tapped)) return;
    Event e;
    e.kind = Event::Kind::Key;
    e.id = static_cast<int>(key);
    e.down = down;
    Push(e);
}

// Takes effect at once instead of joining the queue, unless the tap drops it. Fingers and keys
// vanish without an Ended phase or an Up edge; the tap and simulateTouchWithMouse stay as they
// are.
void Input::Reset() {
    InputEvent tapped;
    tapped.kind = InputEvent::Kind::Reset;
    if (!Tapped(tapped)) return;
    State& s = state();
    s.count = 0;
    s.mouse = Vec2{};
    s.button = {};
    s.buttonDown = {};
    s.buttonUp = {};
    s.key = {};
    s.keyDown = {};
    s.keyUp = {};
    s.extraFinger = false;
    s.queue.clear();
    s.texts.clear();
    s.inputString.clear();
    s.composition.clear();
}

// Above zero right after BeginFrame when events were held over; stepping frames until it is zero
// plays them all out.
int Input::pendingEventCount() {
    return static_cast<int>(state().queue.size());
}

void Input::BeginFrame() {
    State& s = state();
    // Fingers lifted last frame are gone; the others hold still until an event says otherwise.
    int kept = 0;
    // Compacts in place: kept never exceeds i, so no unread slot is overwritten and the order is
    // preserved.
    for (int i = 0; i < s.count; ++i) {
        Finger f = s.fingers[static_cast<size_t>(i)];
        if (Lifted(f.touch.phase)) continue;
        f.touch.phase = TouchPhase::Stationary;
        f.touch.deltaPosition = Vec2{};
        f.changed = false;
        s.fingers[static_cast<size_t>(kept++)] = f;
    }
    s.count = kept;
    s.buttonDown = {};
    s.buttonUp = {};
    s.keyDown = {};
    s.keyUp = {};
    s.inputString.clear();

    // The clearing above removes every cause for waiting, so a non-empty queue always advances by
    // at least one event per frame. Stopping at the first misfit, even if later events would fit,
    // keeps the order across devices.
    size_t applied = 0;
    while (applied < s.queue.size() && Apply(s, s.queue[applied]))
        ++applied;
    s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(applied));
    // Text payloads are kept until their whole frame's queue has drained (indexes stay valid).
    if (s.queue.empty()) s.texts.clear();
}

}  // namespace vorx
