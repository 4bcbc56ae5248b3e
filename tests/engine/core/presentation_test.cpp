// Presentation in frames nobody sees: presentation components keep their lifecycle but skip their
// per-frame hooks unless the frame is presented, keep their place among the other components
// when they run, and catch up once when presenting resumes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core_fixture.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "fixtures/presenting_screen.h"

namespace vorx::coretest {
namespace {

/// A presentation component writing its hooks into the log, as Probe does.
class ShownProbe : public PresentationComponent {
public:
    ShownProbe(Events* log, std::string id) : m_log(log), m_id(std::move(id)) {}
    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void CatchUp() override { Record("CatchUp"); }

private:
    void Record(const char* hook) { m_log->push_back(m_id + "." + hook); }
    Events* m_log;
    std::string m_id;
};

class CorePresentation : public CoreTest {
protected:
    ShownProbe* CreateShown(const std::string& name) {
        return Create(name)->AddComponent<ShownProbe>(&log, name);
    }
    // Declared after the engine: removes itself first.
    PresentingScreen screen{engine, false};
};

TEST_F(CorePresentation, HooksRunOnlyInPresentedFramesAndCatchUpOnceWhenShowingResumes) {
    CreateProbe("a");
    CreateShown("p");
    CreateProbe("b");
    // The lifecycle does not wait for a picture; no catch-up in the first frame of an engine.
    EXPECT_EQ(Take(),
              (Events{"a.Awake", "a.OnEnable", "p.Awake", "p.OnEnable", "b.Awake", "b.OnEnable"}));
    struct Case {
        const char* what;
        bool presented;
        Events expected;
    };
    const Case cases[] = {
        {"unseen: the game's hooks alone",
         false,
         {"a.Start", "p.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
          "a.LateUpdate", "b.LateUpdate"}},
        {"unseen again",
         false,
         {"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate",
          "b.LateUpdate"}},
        {"shown after unseen frames: catch-up first, then every hook in its place",
         true,
         {"p.CatchUp", "a.FixedUpdate", "p.FixedUpdate", "b.FixedUpdate", "a.Update", "p.Update",
          "b.Update", "a.LateUpdate", "p.LateUpdate", "b.LateUpdate"}},
        {"shown again: no second catch-up",
         true,
         {"a.FixedUpdate", "p.FixedUpdate", "b.FixedUpdate", "a.Update", "p.Update", "b.Update",
          "a.LateUpdate", "p.LateUpdate", "b.LateUpdate"}},
    };
    for (const Case& c : cases) {
        screen.on = c.presented;
        Frames(1);
        EXPECT_EQ(Take(), c.expected) << c.what;
        EXPECT_EQ(engine.presentsFrame(), c.presented) << c.what;
    }
}

TEST_F(CorePresentation, EnabledComponentsCatchUpAfterTheirStart) {
    ShownProbe* off = CreateShown("off");
    CreateShown("on");
    Frames(1);  // both start, unseen
    off->SetEnabled(false);
    CreateShown("late");  // enabled while unseen: starts in the shown frame, then catches up
    Take();
    screen.on = true;
    Frames(1);
    const Events events = Take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Events(events.begin(), events.begin() + 3),
              (Events{"late.Start", "on.CatchUp", "late.CatchUp"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "off.CatchUp"), 0);
}

}  // namespace
}  // namespace vorx::coretest
