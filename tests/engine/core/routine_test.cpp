// Routines: where each kind of wait resumes, stopping them, and what ends them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"

namespace vorx::coretest {
namespace {

// Runs routines on a probe's component for a counted number of frames, then judges them by what
// they leave behind. The waiting routines write frame numbers into a vector the test owns, and the
// repeating ones write into the fixture's event log. Tests therefore empty the log just before the
// frames they measure. Several tests end by requiring the engine's routine count to be back at 0,
// so a finished or stopped routine may not linger.
class CoreRoutine : public CoreTest {};

// The length of `frames` tells the routine's state: one entry means it is still waiting, two mean
// it has resumed and ended. The vector is held by pointer, so it must outlive the routine.
template <class Wait>
Routine WaitOnce(Wait wait, std::vector<uint64_t>* frames) {
    frames->push_back(Time::frameCount());
    co_await wait;
    frames->push_back(Time::frameCount());
}

Routine WaitOnceUntil(const std::function<bool()>* ready, std::vector<uint64_t>* frames) {
    frames->push_back(Time::frameCount());
    co_await WaitUntil{*ready};
    frames->push_back(Time::frameCount());
}

TEST_F(CoreRoutine, RunsAtOnceToItsFirstWaitAndResumesWhenTheWaitIsOver) {
    bool flag = false;
    const std::function<bool()> ready = [&flag] { return flag; };
    struct Case {
        const char* name;
        float timeScale;
        // A factory hides the differing wait types behind one signature and builds each wait only
        // when its case starts.
        std::function<Routine(std::vector<uint64_t>*)> make;
        // Half a second is 30 frames at 60 per second; at time scale 0.5 each frame adds only half
        // as much game time, so the same wait takes 60.
        uint64_t resumeFrame;   // counted from the start, at 60 frames per second
        bool midFrame = false;  // started from an Update rather than between frames
    };
    const Case cases[] = {
        // First, while the fixed-step clock is at 0: the first step falls in frame 2.
        {"fixed step", 1, [](auto* f) { return WaitOnce(WaitForFixedUpdate{}, f); }, 2},
        {"next frame", 1, [](auto* f) { return WaitOnce(NextFrame{}, f); }, 1},
        {"next frame, started in Update", 1, [](auto* f) { return WaitOnce(NextFrame{}, f); }, 1,
         true},
        {"game seconds", 1, [](auto* f) { return WaitOnce(WaitForSeconds{0.5f}, f); }, 30},
        {"game seconds at half speed", 0.5f,
         [](auto* f) { return WaitOnce(WaitForSeconds{0.5f}, f); }, 60},
        {"real seconds", 1, [](auto* f) { return WaitOnce(WaitForSecondsRealtime(0.5f), f); }, 30},
        {"real seconds, game stopped", 0,
         [](auto* f) { return WaitOnce(WaitForSecondsRealtime(0.5f), f); }, 30},
        // The predicate turns true in the Update of frame 10 and is polled after Update.
        {"until", 1, [&ready](auto* f) { return WaitOnceUntil(&ready, f); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::SetTimeScale(c.timeScale);
        flag = false;
        std::vector<uint64_t> frames;
        const uint64_t start = Time::frameCount();
        Probe* p = CreateProbe("p");
        bool started = false;
        auto begin = [&] {
            // Set first so that later Updates of a mid-frame case do not start a second routine.
            started = true;
            p->StartCoroutine(c.make(&frames));
            EXPECT_EQ(frames.size(), 1u);  // ran up to the wait at once
        };
        p->onUpdate = [&] {
            // Once true the flag stays true, so the predicate still holds whenever it is polled
            // after frame 10.
            flag = flag || Time::frameCount() - start == 10;
            if (c.midFrame && !started) begin();
        };
        if (!c.midFrame) begin();
        // A mid-frame case needs one frame for its Update to start the routine; the others run
        // none here. The single entry checked next also shows that a wait begun in Update does not
        // end within that same frame.
        Frames(c.midFrame ? 1 : 0, kFrame);
        ASSERT_EQ(frames.size(), 1u);
        const uint64_t from = frames[0];
        // 100 frames outlast the longest wait in the table, 60 frames.
        Frames(100, kFrame);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1] - from, c.resumeFrame);
        EXPECT_EQ(engine.routineCount(), 0);
        Destroy(p->gameObject());
    }
}

Routine StopEverythingAfterOneFrame(Component* owner, Events* log) {
    co_await NextFrame{};
    owner->StopAllCoroutines();
    // Logged after the stop call to show that a routine stopping itself is not cut off mid-step;
    // only the wait below never returns.
    log->push_back("stopper.Stopped");
    co_await NextFrame{};
    log->push_back("stopper.Resumed");
}

TEST_F(CoreRoutine, StopOneOrAllEvenFromInsideARoutine) {
    Probe* p = CreateProbe("p");
    Take();
    RoutineHandle first = p->StartCoroutine(LogEveryFrame(&log, "first"));
    RoutineHandle second = p->StartCoroutine(LogEveryFrame(&log, "second"));
    EXPECT_TRUE(first);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(Take(), (Events{"first", "second"}));

    p->StopCoroutine(first);
    Frames(1);
    EXPECT_EQ(CountOf("first"), 0);
    EXPECT_EQ(CountOf("second"), 1);

    p->StartCoroutine(StopEverythingAfterOneFrame(p, &log));
    p->StartCoroutine(LogEveryFrame(&log, "third"));
    // Drops the entries that starting "third" and the earlier frame wrote, so the counts below
    // cover the next three frames alone.
    Take();
    Frames(3);
    // The stopper runs on to its next wait, then it and every other routine are gone.
    EXPECT_EQ(CountOf("stopper.Stopped"), 1);
    EXPECT_EQ(CountOf("stopper.Resumed"), 0);
    // At most one, not exactly one: a routine may or may not wake before the stopper in the frame
    // of the stop. Unstopped, it would log three times.
    EXPECT_LE(CountOf("second"), 1);
    EXPECT_LE(CountOf("third"), 1);
    EXPECT_EQ(engine.routineCount(), 0);
}

TEST_F(CoreRoutine, EndsWithItsObjectButNotWithItsComponent) {
    struct Case {
        const char* name;
        void (*act)(Probe*);
        // 0 means stopped at once, 1 means one last wake in the frame of the destruction, and 3
        // means still running. Only disabling the component leaves the routine alive.
        int wakesAfter;  // wake-ups in the three frames after `act`
    };
    const Case cases[] = {
        {"object deactivated", [](Probe* p) { p->gameObject()->SetActive(false); }, 0},
        {"parent deactivated",
         [](Probe* p) { p->transform()->parent()->gameObject()->SetActive(false); }, 0},
        // Destruction takes effect at the end of the frame; the routine wakes once more.
        {"object destroyed", [](Probe* p) { Destroy(p->gameObject()); }, 1},
        {"component destroyed", [](Probe* p) { Destroy(p); }, 1},
        {"component disabled", [](Probe* p) { p->SetEnabled(false); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held as Refs because some cases destroy the object, and the check before reactivating
        // `go` relies on its Ref reading null by then.
        Ref<GameObject> parent = Create("parent");
        Ref<GameObject> go = Create("go", parent);
        Probe* p = AddProbe(go, "p");
        p->StartCoroutine(LogEveryFrame(&log, "tick"));
        Frames(2);
        c.act(p);
        log.clear();
        Frames(3);
        EXPECT_EQ(CountOf("tick"), c.wakesAfter);

        // Activating again does not bring a stopped routine back.
        parent->SetActive(true);
        if (go) go->SetActive(true);
        log.clear();
        Frames(1);
        // Only the routine that woke in all three frames is still alive to tick once more.
        EXPECT_EQ(CountOf("tick"), c.wakesAfter == 3 ? 1 : 0);
        Destroy(parent.get());
        Frames(1);
        EXPECT_EQ(engine.routineCount(), 0);
    }
}

TEST_F(CoreRoutine, StartOnInactiveObjectFailsAndLogs) {
    Probe* p = CreateProbe("p");
    p->gameObject()->SetActive(false);
    LogCapture capture;
    // Removes what the probe logged while being created and deactivated, so an empty log proves
    // the routine's body never ran, not even up to its first wait.
    log.clear();
    RoutineHandle h = p->StartCoroutine(LogEveryFrame(&log, "ran"));
    EXPECT_FALSE(h);
    EXPECT_EQ(log, Events{});
    EXPECT_EQ(engine.routineCount(), 0);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
    // A refused start is not kept for later: activating the object must not set the routine going.
    p->gameObject()->SetActive(true);
    Frames(2);
    EXPECT_EQ(CountOf("ran"), 0);
}

}  // namespace
}  // namespace vorx::coretest
