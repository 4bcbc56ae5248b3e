#pragma once
// Routines: C++20 coroutines owned by a component and resumed by the engine after Update.
//
//   Routine Countdown() {
//       while (n-- > 0) { ShowCount(n); co_await m_wait; }   // m_wait: WaitForSecondsRealtime
//   }
//   StartCoroutine(Countdown());
//
// A routine runs at once up to its first co_await. It stops when its component's object is
// deactivated or destroyed, or through StopCoroutine / StopAllCoroutines.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace vorx {

enum class WaitKind : uint8_t { None, NextFrame, GameTime, RealTime, FixedStep, Until };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        int64_t deadlineNs = 0;   // GameTime / RealTime deadline
        uint64_t yieldFrame = 0;  // frame in which the routine last suspended
        const std::function<bool()>* until = nullptr;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Hands the coroutine frame over (to the scheduler).
    Handle Release() {
        Handle h = m_handle;
        m_handle = {};
        return h;
    }

private:
    Handle m_handle;
};

/// Identifies a started routine; 0 means none.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

/// Waits one frame: resumes in the next frame's routine slot.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits `seconds` of game (scaled) time; stands still while the time scale is 0.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits `seconds` of real time, also while game time is stopped. One object may be awaited
/// again and again, even by several routines at once: the deadline is taken when awaited and
/// kept by the waiting routine, not by the object.
class WaitForSecondsRealtime {
public:
    explicit WaitForSecondsRealtime(float seconds) : m_seconds(seconds) {}
    float seconds() const { return m_seconds; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}

private:
    float m_seconds;
};

/// Waits for the end of the next fixed step (after physics and its callbacks).
struct WaitForFixedUpdate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Waits until `predicate` returns true; polled once per frame after Update. The predicate
/// must outlive the wait.
struct WaitUntil {
    const std::function<bool()>& predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace vorx
