// Named delayed calls on game time, and how they relate to real-time routine waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"

namespace vorx::coretest {
namespace {

class CoreInvoke : public CoreTest {
protected:
    /// A probe whose "Ping" writes down the frame it ran in.
    Probe* Pinger(const std::string& name, std::vector<uint64_t>* frames) {
        // The action replaces nothing in the event log; it adds the absolute frame number to the
        // vector, so the vector must outlive the last ping. Tests that schedule after other frames
        // have run subtract or add their starting frame.
        Probe* p = CreateProbe(name);
        p->onPing = [frames] { frames->push_back(Time::frameCount()); };
        return p;
    }
};

TEST_F(CoreInvoke, RunsInTheFirstFrameAtOrPastItsDueTime) {
    struct Case {
        float seconds;
        double frameSeconds;
        uint64_t frame;  // counted from the call
    };
    // A delay of zero or less still waits for the next frame. At 60 frames per second 0.1 s is 6
    // frames, and 1.01 s is 60.6, which the 61st is the first to reach.
    const Case cases[] = {
        {0, kFrame, 1},  {-1, kFrame, 1},     {0.1f, kFrame, 6}, {0.5f, kFrame, 30},
        {1, kFrame, 60}, {1.01f, kFrame, 61}, {0.5f, kStep, 25},  // due exactly at a frame's time:
                                                                  // that frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s in frames of " << c.frameSeconds);
        std::vector<uint64_t> frames;
        Probe* p = Pinger("p", &frames);
        uint64_t start = Time::frameCount();
        p->Invoke("Ping", c.seconds);
        EXPECT_TRUE(p->IsInvoking("Ping"));
        EXPECT_TRUE(p->IsInvoking());
        EXPECT_FALSE(p->IsInvoking("Other"));
        // Longer than the slowest case, 61 frames, so a call that wrongly ran twice would have
        // room to show up.
        Frames(70, c.frameSeconds);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0] - start, c.frame);
        EXPECT_FALSE(p->IsInvoking());
        Destroy(p->gameObject());
    }
}

TEST_F(CoreInvoke, UnknownNameLogsAndSchedulesNothing) {
    Probe* p = CreateProbe("p");
    // The capture has to exist before the call whose log line it collects. The probe registers
    // only the name Ping, so any other name is unknown to it.
    LogCapture capture;
    p->Invoke("NoSuchCall", 0);
    EXPECT_FALSE(p->IsInvoking());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
}

// The wait is created once outside the loop and awaited again on each pass. The loop has no exit,
// so the vector has to stay alive as long as the routine can wake.
Routine TickEverySecond(std::vector<uint64_t>* frames) {
    WaitForSecondsRealtime second(1);
    for (;;) {
        co_await second;
        frames->push_back(Time::frameCount());
    }
}

TEST_F(CoreInvoke, StoppedGameTimeHoldsCallsWhileRealTimeWaitsGoOn) {
    std::vector<uint64_t> pings, ticks;
    Probe* p = Pinger("p", &pings);
    Time::SetTimeScale(0);
    p->Invoke("Ping", 0.5f);
    // One wait object awaited again and again gives steps of one second each.
    p->StartCoroutine(TickEverySecond(&ticks));
    // Three seconds of real time at scale 0: the routine ticks every 60 frames while game time
    // stays at 0, so the call keeps its full 0.5 s. Once the scale is back at 1, those take 30
    // more frames, giving frame 210.
    Frames(180, kFrame);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{60, 120, 180}));
    EXPECT_TRUE(pings.empty());
    EXPECT_TRUE(p->IsInvoking("Ping"));
    EXPECT_EQ(Time::time(), 0.0f);

    Time::SetTimeScale(1);
    Frames(30, kFrame);
    EXPECT_EQ(pings, (std::vector<uint64_t>{210}));
}

TEST_F(CoreInvoke, CallMayRearmItself) {
    std::vector<uint64_t> frames;
    Probe* p = Pinger("p", &frames);
    // This replaces the action set by Pinger, so it must record the frame itself before scheduling
    // the next call.
    p->onPing = [p, &frames] {
        frames.push_back(Time::frameCount());
        p->Invoke("Ping", 0.5f);
    };
    p->Invoke("Ping", 0.5f);
    // Calls run at 30, 60 and 90; the next is due at about frame 120 and still pending when these
    // frames end. The 60 frames after the cancel go past that point, which shows that it was
    // dropped.
    Frames(100, kFrame);
    EXPECT_EQ(frames, (std::vector<uint64_t>{30, 60, 90}));
    EXPECT_TRUE(p->IsInvoking("Ping"));
    p->CancelInvoke("Ping");
    Frames(60, kFrame);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(p->IsInvoking());
}

TEST_F(CoreInvoke, EachCallRunsAtItsOwnTimeWhateverElseIsPending) {
    // A later call pending first, an earlier one scheduled behind it, the earliest cancelled,
    // one scheduled from inside another: each runs in the frame its own due time says.
    std::vector<uint64_t> late, early, cancelled, chained;
    Probe* a = Pinger("late", &late);
    Probe* b = Pinger("early", &early);
    Probe* c = Pinger("cancelled", &cancelled);
    Probe* d = Pinger("chained", &chained);
    // The chained delay counts from the frame in which this call runs: 0.2 s is 12 frames, so
    // frame 29 leads to 41.
    b->onPing = [d, &early] {
        early.push_back(Time::frameCount());
        d->Invoke("Ping", 0.2f);
    };
    const uint64_t start = Time::frameCount();
    a->Invoke("Ping", 1.0f);
    Frames(10, kFrame);
    c->Invoke("Ping", 0.1f);
    b->Invoke("Ping", 0.3f);
    c->CancelInvoke("Ping");
    Frames(60, kFrame);
    // The cancelled call would have been due about 16 frames after the start, well inside the
    // frames already run.
    EXPECT_TRUE(cancelled.empty());
    EXPECT_EQ(early, (std::vector<uint64_t>{start + 29}));
    EXPECT_EQ(chained, (std::vector<uint64_t>{start + 41}));
    EXPECT_EQ(late, (std::vector<uint64_t>{start + 60}));
}

TEST_F(CoreInvoke, CallCancelledByAnEarlierCallOfTheSameFrameDoesNotRun) {
    struct Case {
        const char* name;
        bool cancelAll;
        bool victimFirst;  // the victim's call was scheduled first, so it runs first
        bool victimRuns;
    };
    // Both calls have the same due time, so they fall in the same frame and run in the order they
    // were scheduled. A cancel therefore stops the victim only when the killer was scheduled
    // first.
    const Case cases[] = {
        {"by name", false, false, false},
        {"all", true, false, false},
        {"already ran", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> victimFrames, canceller;
        Probe* victim = Pinger("victim", &victimFrames);
        Probe* killer = Pinger("killer", &canceller);
        // The action refers to locals of this loop pass, so the killer is destroyed before the
        // pass ends.
        killer->onPing = [&, victim] {
            canceller.push_back(Time::frameCount());
            if (c.cancelAll)
                victim->CancelInvoke();
            else
                victim->CancelInvoke("Ping");
        };
        if (c.victimFirst) victim->Invoke("Ping", 0.25f);
        killer->Invoke("Ping", 0.25f);
        if (!c.victimFirst) victim->Invoke("Ping", 0.25f);
        // With steps of 0.02 s a delay of 0.25 s is reached in frame 13, so 20 frames are enough.
        Frames(20);
        EXPECT_EQ(canceller.size(), 1u);
        EXPECT_EQ(victimFrames.size(), c.victimRuns ? 1u : 0u);
        EXPECT_FALSE(victim->IsInvoking());
        Destroy(victim->gameObject());
        Destroy(killer->gameObject());
        Frames(1);
    }
}

TEST_F(CoreInvoke, CallsOfDestroyedComponentsNeverRun) {
    struct Case {
        const char* name;
        void (*destroy)(Probe*);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in the
    // table.
    const Case cases[] = {
        {"object", [](Probe* p) { Destroy(p->gameObject()); }},
        {"component", [](Probe* p) { Destroy(p); }},
        {"object later", [](Probe* p) { Destroy(p->gameObject(), 0.1f); }},
        {"parent", [](Probe* p) { Destroy(p->transform()->parent()->gameObject()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> frames;
        Ref<GameObject> parent = Create("parent");
        Probe* p = Pinger("p", &frames);
        p->transform()->SetParent(parent->transform());
        p->Invoke("Ping", 0.5f);
        // p dangles once the destruction has taken effect, so the later check goes through this
        // handle.
        Ref<Probe> ref = p;
        Frames(5);
        c.destroy(p);
        // The call is due 0.5 s after it was scheduled, around frame 25. Each case has destroyed
        // the probe well before that, the delayed one about 0.2 s in, and these frames run past
        // the due time.
        Frames(50);
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(ref, nullptr);
        // In the component case p's object is still alive as a child of this parent and goes with
        // it.
        Destroy(parent.get());
        Frames(1);
    }
}

TEST_F(CoreInvoke, PendingCallsSurviveDeactivationAndDisabling) {
    std::vector<uint64_t> frames;
    Probe* p = Pinger("p", &frames);
    p->Invoke("Ping", 0.1f);
    p->SetEnabled(false);
    p->gameObject()->SetActive(false);
    // These ten frames cover 0.2 s, past the due time of 0.1 s, with the component disabled and
    // its object inactive throughout.
    Frames(10);
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
}  // namespace vorx::coretest
