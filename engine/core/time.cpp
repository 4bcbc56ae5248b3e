/*
 * Holds the shared frame-timing state, converts seconds to nanoseconds, and implements the steady
 * clock, which counts from its own construction, and the manual one.
 */
#include "engine/core/time.h"

#include <chrono>
#include <cmath>

#include "engine/core/assert.h"

namespace vorx {

Time::State Time::s;

int64_t SecondsToNs(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * 1e9));
}

SystemClock::SystemClock()
    : m_startNs(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count()) {}

int64_t SystemClock::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           m_startNs;
}

void ManualClock::Advance(double seconds) {
    VORX_ASSERT(seconds >= 0 && "a clock never runs backwards");
    if (seconds > 0) m_nowNs += SecondsToNs(seconds);
}

void Time::SetTimeScale(float scale) {
    VORX_ASSERT(scale >= 0 && "time scale cannot be negative");
    // Negated so that NaN, which fails every comparison, is refused along with negative values;
    // the previous scale then stays.
    if (!(scale >= 0)) return;
    s.timeScale = scale;
}

}  // namespace vorx
