/*
 * Destroys the coroutine frame a Routine still owns, and notes in the promise what a suspending
 * routine waits for before control returns to its resumer.
 */
#include "engine/core/routine.h"

#include "engine/core/time.h"

namespace vorx {

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (m_handle) m_handle.destroy();
        m_handle = o.m_handle;
        // Otherwise both objects would destroy the same frame.
        o.m_handle = {};
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) m_handle.destroy();
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::NextFrame;
    p.yieldFrame = Time::frameCount();
}

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::GameTime;
    // Awaited at 2 s of game time for 0.5 s, the wait is due at 2.5 s.
    p.deadlineNs = Time::gameNs() + SecondsToNs(seconds);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::RealTime;
    p.deadlineNs = Time::realNs() + SecondsToNs(m_seconds);
}

void WaitForFixedUpdate::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::FixedStep;
}

void WaitUntil::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::Until;
    // The member is a reference, so this points at the caller's own function, not a copy.
    p.until = &predicate;
}

}  // namespace vorx
