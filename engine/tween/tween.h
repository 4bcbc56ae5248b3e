#pragma once
// Handle to one running tween.
//
// A handle is a slot number and the id the tween had when it was made: once the tween has
// completed or been killed its slot may serve another tween, under a new id, so a stale handle
// matches nothing and every call on it does nothing. Handles are cheap to copy and need no
// cleanup; the setters return the handle so they can be chained after the Tweens:: calls.

#include <cstdint>
#include <functional>

#include "engine/tween/ease.h"

namespace vorx {

class Tween {
public:
    constexpr Tween() = default;

    /// True until the tween completes (unless kept with SetAutoKill(false)) or is killed.
    bool IsActive() const;
    /// True while the tween waits for its delay or moves its value.
    bool IsPlaying() const;

    /// Waits `seconds` before starting; the start value is read when the wait ends. Negative
    /// acts as 0. Meant right after creation.
    Tween SetDelay(float seconds) const;
    /// Curve of the movement (default OutQuad; Linear for shakes).
    Tween SetEase(Ease ease) const;
    /// True: runs on unscaled time, so it moves while the time scale is 0 (end screens, menus).
    /// False (the default): game time.
    Tween SetUpdate(bool unscaledTime) const;
    /// False keeps the tween at its end after completing, ready for Restart(), until killed.
    Tween SetAutoKill(bool autoKill) const;
    /// True: the tween only changes the picture, so in frames that are not drawn it keeps time
    /// (it starts, ends and calls OnComplete exactly when it would) without writing its value;
    /// the next drawn frame writes where it has got to. Tweens on a presentation-only transform
    /// (Transform::SetPresentationOnly) are presentation tweens from the start.
    Tween SetPresentation(bool presentation = true) const;
    /// Called once each time the tween reaches its end (or is killed with complete = true);
    /// never when its target is destroyed first. It may start, restart and kill tweens,
    /// this one included.
    Tween OnComplete(std::function<void()> callback) const;

    /// Starts over: the value goes back to where the tween started and the delay runs again.
    void Restart() const;
    /// Ends the tween now. With `complete` the value jumps to its end and OnComplete runs.
    void Kill(bool complete = false) const;

    /// The id the tween was made with (0 for an empty handle); never reused.
    uint64_t id() const { return m_id; }
    /// Same as IsActive().
    explicit operator bool() const { return IsActive(); }

private:
    friend class TweenSystem;
    friend class Tweens;
    constexpr Tween(uint32_t slot, uint64_t id) : m_slot(slot), m_id(id) {}

    uint32_t m_slot = 0;
    uint64_t m_id = 0;  // 0: no tween
};

}  // namespace vorx
