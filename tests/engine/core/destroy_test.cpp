// Destruction: deferred to the end of the frame, delayed on game time, chained, mid-update.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core_fixture.h"
#include "engine/core/time.h"

namespace vorx::coretest {
namespace {

class CoreDestroy : public CoreTest {};

// The killer is a separate root object, so it outlives the destruction it triggers and can inspect
// the doomed subtree from inside its own update. The Ref handles tell afterwards whether each part
// is gone, because the raw pointers dangle once the frame has ended.
TEST_F(CoreDestroy, TakesEffectAtTheEndOfTheFrameWithTheWholeSubtree) {
    GameObject* parent = Create("parent");
    Probe* p = AddProbe(parent, "parent");
    GameObject* child = Create("child", parent);
    Probe* c = AddProbe(child, "child");
    Probe* killer = CreateProbe("killer");
    Ref<GameObject> parentRef = parent, childRef = child;
    Ref<Probe> probeRef = c;
    Frames(1);
    Take();

    // The killer keeps updating in the later frames of this test, when parent and child no longer
    // exist. The flag limits the body to one run, so those frames do not touch the dead pointers.
    bool checked = false;
    killer->onUpdate = [&] {
        if (checked) return;
        checked = true;
        Destroy(parent);
        // Still whole for the rest of this frame.
        EXPECT_TRUE(parent->IsDestroying());
        EXPECT_TRUE(child->IsDestroying());
        EXPECT_EQ(parentRef.get(), parent);
        EXPECT_EQ(child->GetComponent<Probe>(), c);
        EXPECT_EQ(parent->transform()->GetChild(0), child->transform());
        EXPECT_EQ(p->gameObject(), parent);
        EXPECT_EQ(scene().Find("parent"), nullptr);  // lookups skip it already
        // The count still covers parent, child and killer, although Find has already stopped
        // returning the parent.
        EXPECT_EQ(scene().objectCount(), 3);
    };
    Frames(1);
    Events events = Take();
    // Stops the test here if fewer than four events arrived, since end() - 4 would otherwise point
    // before the start of the vector.
    ASSERT_GE(events.size(), 4u);
    // Every part is disabled before any part is destroyed.
    EXPECT_EQ(
        Events(events.end() - 4, events.end()),
        (Events{"parent.OnDisable", "child.OnDisable", "parent.OnDestroy", "child.OnDestroy"}));
    EXPECT_EQ(parentRef, nullptr);
    EXPECT_EQ(childRef, nullptr);
    EXPECT_EQ(probeRef, nullptr);
    EXPECT_EQ(scene().objectCount(), 1);

    Frames(2);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test: any
    // leftover callback of parent or child fails it.
    for (const std::string& e : Take())
        EXPECT_EQ(e.rfind("killer.", 0), 0u) << e;
}

TEST_F(CoreDestroy, DelayRunsOnGameTime) {
    struct Case {
        float timeScale;
        int lastAliveFrame;  // at 60 frames per second, destroying after 0.5 s
    };
    // At 60 frames per second 0.5 s is 30 frames, so at scale 1 the object survives 29 and goes in
    // the 30th. Half speed doubles that to 60, leaving 59. At scale 0 the delay does not elapse
    // and the loop stops at its limit of 200.
    const Case cases[] = {{1, 29}, {0.5f, 59}, {0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeScale);
        Time::SetTimeScale(c.timeScale);
        Ref<GameObject> go = Create("go");
        Destroy(go, 0.5f);
        EXPECT_FALSE(go->IsDestroying());
        int frame = 0;
        while (go && frame < 200) {
            engine.Step(kFrame);
            if (go) ++frame;
        }
        EXPECT_EQ(frame, c.lastAliveFrame);
        // Only the scale 0 case still has a live object here; it must go before the next use of
        // the scene.
        Destroy(go.get());
        Frames(1);
    }
}

TEST_F(CoreDestroy, DuringAnotherComponentsUpdate) {
    struct Case {
        const char* name;
        bool wholeObject;
    };
    // The probe b is created between a and z, so a requests the destruction while z's update is
    // still to come. The checks cover z's single update and the last three events, and leave open
    // whether b itself still updates in that frame.
    for (const Case& c : {Case{"object", true}, Case{"component", false}}) {
        SCOPED_TRACE(c.name);
        Probe* a = CreateProbe("a");
        Probe* b = CreateProbe("b");
        Probe* z = CreateProbe("z");
        Ref<GameObject> bObject = b->gameObject();
        Frames(1);
        bool done = false;
        a->onUpdate = [&] {
            if (done) return;
            done = true;
            if (c.wholeObject)
                Destroy(b->gameObject());
            else
                Destroy(b);
        };
        Take();
        Frames(1);
        Events events = Take();
        // The others carry on through the frame; b is disabled and destroyed at its end.
        EXPECT_EQ(Events(events.end() - 3, events.end()),
                  (Events{"z.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
        EXPECT_EQ(std::count(events.begin(), events.end(), "z.Update"), 1);
        Frames(1);
        // The default frame length holds exactly one fixed step, so the whole frame can be
        // compared: six events, none from b.
        EXPECT_EQ(Take(), (Events{"a.FixedUpdate", "z.FixedUpdate", "a.Update", "z.Update",
                                  "a.LateUpdate", "z.LateUpdate"}));
        EXPECT_EQ(static_cast<bool>(bObject), !c.wholeObject);
        if (bObject) {
            EXPECT_EQ(bObject->GetComponent<Probe>(), nullptr);
        }
        // The action in a refers to locals of this loop pass, so a has to be destroyed before the
        // pass ends.
        Destroy(a->gameObject());
        Destroy(z->gameObject());
        Destroy(bObject.get());
        Frames(1);
        Take();
    }
}

TEST_F(CoreDestroy, OnDestroyMayDestroyMoreAndEachObjectGoesOnce) {
    Probe* first = CreateProbe("first");
    Ref<GameObject> second = CreateProbe("second")->gameObject();
    GameObject* sleeper = Create("sleeper");
    sleeper->SetActive(false);
    AddProbe(sleeper, "sleeper");  // never awoken, so never told of its destruction
    first->onDestroy = [&] { Destroy(second.get()); };
    Take();

    // The second request for the same object must add nothing: the tail checked below holds one
    // OnDisable and one OnDestroy for it. The object that its OnDestroy condemns goes within the
    // same frame.
    Destroy(first->gameObject());
    Destroy(first->gameObject());
    Destroy(sleeper);
    Frames(1);
    Events events = Take();
    EXPECT_EQ(
        Events(events.end() - 4, events.end()),
        (Events{"first.OnDisable", "first.OnDestroy", "second.OnDisable", "second.OnDestroy"}));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(scene().objectCount(), 0);
}

}  // namespace
}  // namespace vorx::coretest
