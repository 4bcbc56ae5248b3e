#pragma once
// Game time, unscaled time and real time, and the clock they come from.
//
// Internally every time is a whole number of nanoseconds, so a manual clock stepping 0.02 s gives
// exact, reproducible timelines (50 steps are exactly one second). The values below are written
// by the engine each frame and read by game code.

#include <cstdint>
#include <memory>

namespace vorx {

/// Source of real time. Tests and headless runs use ManualClock.
class Clock {
public:
    virtual ~Clock() = default;
    /// Real time since the clock started, in nanoseconds; never decreases.
    virtual int64_t NowNs() = 0;
};

/// Wall clock (steady).
class SystemClock final : public Clock {
public:
    SystemClock();
    int64_t NowNs() override;

private:
    int64_t m_startNs;
};

/// Clock that moves only when told to.
class ManualClock final : public Clock {
public:
    int64_t NowNs() override { return m_nowNs; }
    /// Moves real time on by `seconds` (rounded to whole nanoseconds).
    void Advance(double seconds);
    void AdvanceNs(int64_t ns) { m_nowNs += ns; }

private:
    int64_t m_nowNs = 0;
};

/// Clock that reads whatever it was last told. The window loop tells it the system clock's
/// reading once per frame (so the reading can be written down), a replay tells it the readings
/// written down; readings that would go back in time are held at the latest one.
class FedClock final : public Clock {
public:
    int64_t NowNs() override { return m_nowNs; }
    /// The reading from now on, in nanoseconds.
    void Set(int64_t ns) {
        if (ns > m_nowNs) m_nowNs = ns;
    }

private:
    int64_t m_nowNs = 0;
};

/// Frame timing as game code reads it. Written by the engine only.
class Time {
public:
    /// Game seconds of this frame (the fixed step inside FixedUpdate); 0 while timeScale is 0.
    static float deltaTime() { return s.deltaTime; }
    /// Real seconds of this frame, capped by maximumDeltaTime.
    static float unscaledDeltaTime() { return s.unscaledDeltaTime; }
    /// Game seconds since start-up.
    static float time() { return static_cast<float>(s.gameNs * 1e-9); }
    /// Unscaled seconds since start-up (frame-capped).
    static float unscaledTime() { return static_cast<float>(s.unscaledNs * 1e-9); }
    /// Real seconds since start-up, straight from the clock.
    static float realtimeSinceStartup() { return static_cast<float>(s.realNs * 1e-9); }
    static float fixedDeltaTime() { return s.fixedDeltaTime; }
    static void SetFixedDeltaTime(float seconds) { s.fixedDeltaTime = seconds; }
    static float maximumDeltaTime() { return s.maximumDeltaTime; }
    static void SetMaximumDeltaTime(float seconds) { s.maximumDeltaTime = seconds; }
    /// Speed of game time: 1 real time, 0 stopped. Negative values are refused.
    static float timeScale() { return s.timeScale; }
    static void SetTimeScale(float scale);
    /// Frames run since start-up.
    static uint64_t frameCount() { return s.frameCount; }
    /// True while the engine runs FixedUpdate and the physics step.
    static bool inFixedTimeStep() { return s.inFixedStep; }

    // Nanosecond views for engine code (deadlines of waits and delayed calls).
    static int64_t gameNs() { return s.gameNs; }
    static int64_t unscaledNs() { return s.unscaledNs; }
    static int64_t realNs() { return s.realNs; }

private:
    friend class Engine;
    struct State {
        float deltaTime = 0;
        float unscaledDeltaTime = 0;
        int64_t gameNs = 0;
        int64_t unscaledNs = 0;
        int64_t realNs = 0;
        float fixedDeltaTime = 0.02f;
        float maximumDeltaTime = 0.33333334f;
        float timeScale = 1;
        uint64_t frameCount = 0;
        bool inFixedStep = false;
    };
    static State s;
};

/// Seconds -> whole nanoseconds, rounded.
int64_t SecondsToNs(double seconds);

}  // namespace vorx
