#pragma once
// The input facade: fingers on the screen, the mouse and the keyboard as game code reads them.
//
// The platform layer (window, autopilot, tests) pushes raw events with the Inject* calls; they
// wait in a queue and are applied once per frame by BeginFrame(), which the EventSystem calls
// (see event_system.h). What game code reads is the state of the last applied frame:
//   - a finger is reported with phase Began in the frame it went down, Moved or Stationary
//     while it stays, and Ended (or Canceled) in the frame it was lifted; it is counted by
//     touchCount() in that last frame too, and gone from the next one;
//   - a finger changes phase at most once per frame: an event that would change a finger a
//     second time (a lift right after its press) waits, with everything queued after it, for
//     the next frame, so no press or release is ever lost; moves coalesce.
// Screen positions are in pixels with the origin at the bottom-left corner (y up).
//
// Desktop mapping (simulateTouchWithMouse, on by default): the left mouse button is finger 0 at
// the mouse position; Space or the right mouse button held is an extra finger (kExtraFingerId)
// of type Indirect, which is counted by touchCount() but touches no widget. A platform that
// reports real touches switches the mapping off (and drops the mouse events it synthesises from
// touches), so a finger is never counted twice.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace vorx {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

/// Direct: a finger (or the left mouse button) on the screen. Indirect: a finger that counts for
/// touchCount() but is not aimed at anything (keyboard stand-in for a second finger).
enum class TouchType : uint8_t { Direct, Indirect };

struct Touch {
    int fingerId = 0;
    /// Screen pixels, origin bottom-left.
    Vec2 position;
    /// Where the finger went down.
    Vec2 rawPosition;
    /// Movement since the previous frame, in screen pixels.
    Vec2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    TouchType type = TouchType::Direct;
};

enum class KeyCode : uint8_t {
    None,
    Space,
    Return,
    Escape,
    Backspace,
    W,
    A,
    S,
    D,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Count,
};

/// One raw event as the platform fed it, for writing input down and feeding it again.
struct InputEvent {
    enum class Kind : uint8_t { Touch, MouseMove, MouseButton, Key, Text, Composition, Reset };
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;  // Touch
    bool down = false;                     // MouseButton, Key
    int id = 0;                            // finger id, mouse button or key code
    Vec2 position;                         // Touch, MouseMove
    std::string_view text;                 // Text, Composition (valid during the call only)
};

/// Sees every event fed through Input's Inject* calls and Reset, before it takes effect.
class InputTap {
public:
    virtual ~InputTap() = default;
    /// False drops the event (live input while a recording plays back).
    virtual bool Take(const InputEvent& event) = 0;
};

class Input {
public:
    /// Finger id of the simulated second finger (Space / right mouse button).
    static constexpr int kExtraFingerId = 1;
    /// At most this many fingers are tracked; further presses are dropped.
    static constexpr int kMaxTouches = 10;

    // --- Reading (game code) -------------------------------------------------------------
    /// Fingers on the screen this frame, lifted ones of this frame included.
    static int touchCount();
    /// Finger `index` (0 .. touchCount() - 1) in press order; a default Touch when out of range.
    static Touch GetTouch(int index);
    /// Mouse position in screen pixels (z is 0).
    static Vec3 mousePosition();
    /// True while mouse button `button` (0 left, 1 right, 2 middle) is held.
    static bool GetMouseButton(int button);
    /// True in the frame the button went down.
    static bool GetMouseButtonDown(int button);
    /// True in the frame the button went up.
    static bool GetMouseButtonUp(int button);
    /// True while `key` is held.
    static bool GetKey(KeyCode key);
    /// True in the frame `key` went down.
    static bool GetKeyDown(KeyCode key);
    /// True in the frame `key` went up.
    static bool GetKeyUp(KeyCode key);
    /// "Horizontal" (D / right arrow +1, A / left arrow -1) or "Vertical" (W / up +1, S / down
    /// -1) from the keyboard: -1, 0 or 1; 0 for any other name.
    static float GetAxisRaw(std::string_view axis);
    /// Same as GetAxisRaw: keyboard axes are not smoothed.
    static float GetAxis(std::string_view axis) { return GetAxisRaw(axis); }
    /// Text typed this frame (UTF-8) in the order it came; each '\b' is one Backspace press
    /// (auto-repeats included). Empty when nothing was typed.
    static const std::string& inputString();
    /// The input method's composition in progress (UTF-8), shown by the focused text field until
    /// it is committed as typed text; empty when none.
    static const std::string& compositionString();
    /// Forgets `key`'s press of this frame (GetKeyDown reads false): a widget that used the
    /// press, such as a text field taking Esc, keeps it from the game.
    static void UseKeyDown(KeyCode key);
    /// True while a text field has the focus: the platform turns its text input (and input
    /// method) on and off with it.
    static bool textInputActive() { return s_textInputActive; }
    static void SetTextInputActive(bool on) { s_textInputActive = on; }

    /// Map the mouse and keys onto fingers (see the header comment). Changing it takes effect
    /// with the next mouse event.
    static bool simulateTouchWithMouse;

    // --- Feeding (platform layer, autopilot, tests) ----------------------------------------
    /// Queues a finger event. Began opens a finger, Moved moves it, Ended/Canceled lift it;
    /// events for an unknown finger (or a second Began) are ignored.
    static void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
    /// Queues a mouse move (moves finger 0 while the left button is held, when simulating).
    static void InjectMouseMove(Vec2 position);
    /// Queues a mouse button change at the current mouse position.
    static void InjectMouseButton(int button, bool down);
    /// Queues a key change.
    static void InjectKey(KeyCode key, bool down);
    /// Queues typed text (UTF-8, committed by the keyboard or the input method).
    static void InjectText(std::string_view utf8);
    /// Queues one Backspace press for text entry (the platform sends auto-repeats too).
    static void InjectBackspace() { InjectText("\b"); }
    /// Queues the input method's current composition (empty: none).
    static void InjectComposition(std::string_view utf8);
    /// Drops every finger, button, key and queued event (tests, losing the window focus).
    static void Reset();
    /// Installs the tap that sees every fed event (null: none). The caller keeps it alive.
    static void SetTap(InputTap* tap);
    /// Feeds `event` as its Inject* call (or Reset) would, past the tap: a replay's input.
    static void Feed(const InputEvent& event);
    /// Events waiting for a later frame.
    static int pendingEventCount();

    // --- Engine side ---------------------------------------------------------------------
    /// Applies queued events to the state game code reads: once per frame (EventSystem).
    static void BeginFrame();

private:
    static inline bool s_textInputActive = false;
};

}  // namespace vorx
