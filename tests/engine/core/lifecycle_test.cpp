// Component lifecycle: the order of callbacks within a frame and over an object's life, objects
// made while the frame runs, inactive objects, activation of hierarchies and build scopes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace vorx::coretest {
namespace {

class CoreLifecycle : public CoreTest {};

Routine WakeAfterFrameThenFixedStep(Events* log) {
    log->push_back("r.Begin");
    co_await NextFrame{};
    log->push_back("r.NextFrame");
    co_await WaitForFixedUpdate{};
    log->push_back("r.FixedStep");
}

TEST_F(CoreLifecycle, FrameRunsEveryStageInOrder) {
    StageProbe stages(&log);
    engine.AddSystem(&stages);
    Probe* a = CreateProbe("a");
    a->Invoke("Ping", 0);
    a->StartCoroutine(WakeAfterFrameThenFixedStep(&log));
    // Created live: Awake and OnEnable at once; a routine runs at once up to its first wait.
    EXPECT_EQ(Take(), (Events{"a.Awake", "a.OnEnable", "r.Begin"}));

    // 0.05 s holds two fixed steps; Start comes once, before the first of them.
    engine.Step(0.05);
    EXPECT_EQ(Take(), (Events{"a.Start", "a.FixedUpdate", "sys.FixedStep", "a.FixedUpdate",
                              "sys.FixedStep", "a.Ping", "a.Update", "r.NextFrame", "sys.FrameStep",
                              "a.LateUpdate", "sys.Render"}));

    // 0.02 s more reaches 0.07: one fixed step, after which the fixed-step wait is over.
    engine.Step(0.02);
    EXPECT_EQ(Take(), (Events{"a.FixedUpdate", "sys.FixedStep", "r.FixedStep", "a.Update",
                              "sys.FrameStep", "a.LateUpdate", "sys.Render"}));
    engine.RemoveSystem(&stages);

    a->gameObject()->SetActive(false);
    EXPECT_EQ(Take(), (Events{"a.OnDisable"}));
    Frames(2);
    EXPECT_EQ(Take(), Events{});

    a->gameObject()->SetActive(true);
    Frames(1);
    // Start is not repeated on re-activation.
    EXPECT_EQ(Take(), (Events{"a.OnEnable", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));

    Destroy(a->gameObject());
    Frames(2);
    EXPECT_EQ(Take(),
              (Events{"a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

Routine RunAfterOneFrame(std::function<void()> action) {
    co_await NextFrame{};
    action();
}

// Objects made while a frame runs are awoken and enabled at once, and started before any of
// their updates, whatever stage made them and whether they were built or instantiated.
TEST_F(CoreLifecycle, ObjectsMadeMidFrameAwakeAtOnceAndStartBeforeTheirFirstUpdate) {
    using Spawn = std::function<void()>;
    struct Stage {
        const char* name;
        const char* trigger;  // the spawner's event the new object appears in
        void (*arm)(Probe* spawner, Spawn spawn, Events* log);
    };
    const Stage stages[] = {
        {"Start", "s.Start", [](Probe* s, Spawn spawn, Events*) { s->onStart = spawn; }},
        {"FixedUpdate", "s.FixedUpdate",
         [](Probe* s, Spawn spawn, Events*) { s->onFixedUpdate = spawn; }},
        {"Invoke", "s.Ping",
         [](Probe* s, Spawn spawn, Events*) {
             s->onPing = spawn;
             s->Invoke("Ping", 0.03f);
         }},
        {"Update", "s.Update", [](Probe* s, Spawn spawn, Events*) { s->onUpdate = spawn; }},
        {"Routine", "s.Routine",
         [](Probe* s, Spawn spawn, Events* log) {
             s->onStart = [s, spawn, log] {
                 s->StartCoroutine(RunAfterOneFrame([spawn, log] {
                     log->push_back("s.Routine");
                     spawn();
                 }));
             };
         }},
        {"LateUpdate", "s.LateUpdate",
         [](Probe* s, Spawn spawn, Events*) { s->onLateUpdate = spawn; }},
    };
    const Prefab prefab = [this](Scene& s) {
        GameObject* root = s.CreateGameObject("c");
        AddProbe(root, "c");
        AddProbe(s.CreateGameObject("cc", root->transform()), "cc");
        return root;
    };

    for (const Stage& stage : stages) {
        for (bool instantiate : {false, true}) {
            SCOPED_TRACE(std::string(stage.name) + (instantiate ? " / Instantiate" : " / Create"));
            Probe* spawner = CreateProbe("s");
            bool spawned = false;
            const Spawn spawn = [&] {
                if (spawned) return;
                spawned = true;
                if (instantiate) {
                    Instantiate(prefab);
                } else {
                    GameObject* c = Create("c");
                    AddProbe(c, "c");
                    CreateProbe("cc", c);
                }
            };
            stage.arm(spawner, spawn, &log);
            // Frames of two fixed steps: an object made in the first step starts before the second.
            Frames(3, 2 * kStep);
            Events events = Take();

            auto at = std::find(events.begin(), events.end(), stage.trigger);
            ASSERT_NE(at, events.end());
            // Awoken and enabled at once, started as soon as the stage that made them is over.
            ASSERT_GE(events.end() - at, 7);
            EXPECT_EQ(Events(at + 1, at + 7), (Events{"c.Awake", "c.OnEnable", "cc.Awake",
                                                      "cc.OnEnable", "c.Start", "cc.Start"}));
            for (const char* id : {"c", "cc"}) {
                EXPECT_EQ(std::count(events.begin(), events.end(), id + std::string(".Start")), 1)
                    << id;
                EXPECT_NE(std::find(events.begin(), events.end(), id + std::string(".Update")),
                          events.end())
                    << id << " never updated";
            }

            Destroy(spawner->gameObject());
            Destroy(scene().Find("c"));
            Frames(1);
            ASSERT_EQ(scene().objectCount(), 0);
            Take();
        }
    }
}

TEST_F(CoreLifecycle, ComponentOnInactiveObjectWaitsForActivation) {
    GameObject* parent = Create("parent");
    GameObject* go = Create("go", parent);
    parent->SetActive(false);
    AddProbe(go, "p");
    Frames(2);
    EXPECT_EQ(Take(), Events{});

    // Still under an inactive parent: nothing.
    go->SetActive(false);
    go->SetActive(true);
    Frames(1);
    EXPECT_EQ(Take(), Events{});

    parent->SetActive(true);
    EXPECT_EQ(Take(), (Events{"p.Awake", "p.OnEnable"}));
    Frames(1);
    EXPECT_EQ(Take(), (Events{"p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));
}

TEST_F(CoreLifecycle, ActiveAndEnabledFollowsTheWholeHierarchy) {
    GameObject* root = Create("root");
    GameObject* mid = Create("mid", root);
    Probe* early = CreateProbe("early", mid);
    EXPECT_TRUE(early->isActiveAndEnabled());
    EXPECT_TRUE(early->transform()->gameObject() == early->gameObject());
    root->SetActive(false);
    EXPECT_FALSE(early->isActiveAndEnabled());
    // Added while the hierarchy is off, and under an object created inside it.
    Probe* late = AddProbe(early->gameObject(), "late");
    Probe* below = CreateProbe("below", mid);
    EXPECT_FALSE(late->isActiveAndEnabled());
    EXPECT_FALSE(below->isActiveAndEnabled());
    root->SetActive(true);
    EXPECT_TRUE(late->isActiveAndEnabled() && below->isActiveAndEnabled());
    mid->SetActive(false);
    EXPECT_FALSE(early->isActiveAndEnabled() || below->isActiveAndEnabled());
    mid->SetActive(true);
    late->SetEnabled(false);
    EXPECT_TRUE(early->isActiveAndEnabled());
    EXPECT_FALSE(late->isActiveAndEnabled());
    Destroy(below->gameObject());
    Frames(1);
    // Re-parented under an inactive object, and back.
    GameObject* off = Create("off");
    off->SetActive(false);
    mid->transform()->SetParent(off->transform());
    EXPECT_FALSE(early->isActiveAndEnabled());
    mid->transform()->SetParent(root->transform());
    EXPECT_TRUE(early->isActiveAndEnabled());
}

TEST_F(CoreLifecycle, DisabledComponentIsAwokenButNotStartedOrUpdated) {
    Probe* p = nullptr;
    {
        Scene::BuildScope build(scene());
        p = CreateProbe("p");
        p->SetEnabled(false);
    }
    EXPECT_EQ(Take(), (Events{"p.Awake"}));
    EXPECT_FALSE(p->isActiveAndEnabled());
    Frames(2);
    EXPECT_EQ(Take(), Events{});

    p->SetEnabled(true);
    EXPECT_EQ(Take(), (Events{"p.OnEnable"}));
    Frames(1);
    EXPECT_EQ(Take(), (Events{"p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));

    p->SetEnabled(false);
    p->SetEnabled(false);
    EXPECT_EQ(Take(), (Events{"p.OnDisable"}));
    Frames(2);
    EXPECT_EQ(Take(), Events{});

    // Disabled before its Start ever ran: the Start waits for the component to be enabled.
    Probe* q = CreateProbe("q");
    q->SetEnabled(false);
    Frames(1);
    q->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Take(), (Events{"q.Awake", "q.OnEnable", "q.OnDisable", "q.OnEnable", "q.Start",
                              "q.FixedUpdate", "q.Update", "q.LateUpdate"}));
}

// Toggling a component off and on during the update pass (a common way to re-run OnEnable) must
// neither update it twice in that frame nor keep the pass going for ever.
TEST_F(CoreLifecycle, ReenablingDuringUpdateDoesNotRepeatTheUpdate) {
    Probe* self = CreateProbe("self");
    Probe* other = CreateProbe("other");
    Probe* toggler = CreateProbe("toggler");
    Frames(1);
    Take();

    self->onUpdate = [self] {
        self->SetEnabled(false);
        self->SetEnabled(true);
    };
    toggler->onUpdate = [other] {
        other->SetEnabled(false);
        other->SetEnabled(true);
    };
    Frames(1);
    EXPECT_EQ(CountOf("self.Update"), 1);
    EXPECT_EQ(CountOf("other.Update"), 1);
    EXPECT_EQ(CountOf("self.LateUpdate"), 1);
    EXPECT_EQ(CountOf("other.OnEnable"), 1);
}

TEST_F(CoreLifecycle, ActivationPropagatesOnlyOnRealChanges) {
    // root -> a -> g, and root -> b with its own flag off.
    GameObject* root = Create("root");
    AddProbe(root, "root");
    GameObject* a = Create("a", root);
    AddProbe(a, "a");
    GameObject* g = Create("g", a);
    AddProbe(g, "g");
    GameObject* b = Create("b", root);
    b->SetActive(false);
    AddProbe(b, "b");
    Take();

    root->SetActive(false);
    EXPECT_EQ(Take(), (Events{"root.OnDisable", "a.OnDisable", "g.OnDisable"}));
    EXPECT_FALSE(g->activeInHierarchy());
    EXPECT_TRUE(g->activeSelf());
    root->SetActive(false);
    a->SetActive(false);  // no effect yet: already inactive in the hierarchy
    EXPECT_EQ(Take(), Events{});

    root->SetActive(true);
    EXPECT_EQ(Take(), (Events{"root.OnEnable"}));
    EXPECT_FALSE(a->activeInHierarchy());
    EXPECT_FALSE(b->activeInHierarchy());

    a->SetActive(true);
    b->SetActive(true);
    EXPECT_EQ(Take(), (Events{"a.OnEnable", "g.OnEnable", "b.Awake", "b.OnEnable"}));

    // Re-parenting: the subtree follows the activation of its new parent.
    GameObject* off = Create("off");
    off->SetActive(false);
    a->transform()->SetParent(off->transform());
    EXPECT_EQ(Take(), (Events{"a.OnDisable", "g.OnDisable"}));
    a->transform()->SetParent(root->transform());
    EXPECT_EQ(Take(), (Events{"a.OnEnable", "g.OnEnable"}));
    EXPECT_TRUE(g->activeInHierarchy());
}

class Marker : public Component {};

/// Looks up other parts of the scene in Awake and keeps what it found.
class Finder : public Component {
public:
    void Awake() override {
        inChildren = gameObject()->GetComponentInChildren<Marker>();
        gameObject()->scene()->FindObjectsOfType<Probe>(probes);
    }
    Marker* inChildren = nullptr;
    std::vector<Probe*> probes;
};

TEST_F(CoreLifecycle, BuildScopeRunsAwakeAfterEverythingIsInPlace) {
    Finder* finder = nullptr;
    engine.SetSceneBuilder([&](Scene& s) {
        GameObject* root = s.CreateGameObject("finder");
        finder = root->AddComponent<Finder>();
        AddProbe(root, "finder");
        s.CreateGameObject("part", root->transform())->AddComponent<Marker>();
        AddProbe(s.CreateGameObject("other"), "other");
        GameObject* hidden = s.CreateGameObject("hidden");
        hidden->SetActive(false);
        AddProbe(hidden, "hidden");
        // Nothing is awoken while the scene is still being assembled.
        EXPECT_EQ(log, Events{});
    });
    engine.LoadScene(0);

    EXPECT_EQ(Take(), (Events{"finder.Awake", "finder.OnEnable", "other.Awake", "other.OnEnable"}));
    ASSERT_NE(finder, nullptr);
    EXPECT_NE(finder->inChildren, nullptr);
    // Components added after the finder, and on objects built after it, were already there.
    ASSERT_EQ(finder->probes.size(), 2u);
    EXPECT_EQ(finder->probes[0]->id(), "finder");
    EXPECT_EQ(finder->probes[1]->id(), "other");

    // A prefab is a build scope of its own.
    const Prefab prefab = [](Scene& s) {
        GameObject* root = s.CreateGameObject("copy");
        root->AddComponent<Finder>();
        s.CreateGameObject("part", root->transform())->AddComponent<Marker>();
        return root;
    };
    GameObject* copy = Instantiate(prefab, Vec3{1, 2, 3}, Quat::identity());
    EXPECT_NE(copy->GetComponent<Finder>()->inChildren, nullptr);
    EXPECT_EQ(copy->transform()->position(), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace vorx::coretest
