// The scene: reloads, instance ids and handles, and looking objects and components up.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace vorx::coretest {
namespace {

// Drives a scene through whole frames and checks what can be seen from outside: the order of
// logged events, object counts, instance ids and whether a Ref still reads non-null. Destruction,
// and a reload asked for inside a frame, take effect when that frame ends, so the tests act first,
// run Frames(1), and then expect the handles to be null. Take() returns the events logged so far
// and clears them, so each comparison covers just the stretch since the previous call. The lookup
// tests use a small hierarchy with one branch switched off, or two objects sharing a name.
class CoreScene : public CoreTest {};

/// Counts Awake calls in a static, the way game code keeps values across reloads.
class AwakeCounter : public Component {
public:
    // Kept outside the instances, so destroying the scene does not reset it. It outlives a test as
    // well, so a test that reads it must zero it first.
    static inline int s_awakes = 0;
    void Awake() override { ++s_awakes; }
};

TEST_F(CoreScene, ReloadIsDeferredToTheFrameEndAndRebuildsEverything) {
    StageProbe stages(&log);
    engine.AddSystem(&stages);
    int builds = 0;
    // Both loads run this same builder, so `builds` counts the loads that really happened: 1 after
    // the direct one, 2 once the deferred one is done.
    engine.SetSceneBuilder([&](Scene& s) {
        ++builds;
        GameObject* root = s.CreateGameObject("root");
        AddProbe(root, "root");
        root->AddComponent<AwakeCounter>();
        AddProbe(s.CreateGameObject("child", root->transform()), "child");
    });
    AwakeCounter::s_awakes = 0;
    engine.LoadScene(0);  // outside a frame: at once
    // Each object finishes Awake and OnEnable before the next one is created, and SceneLoaded
    // comes after the whole build. No Start is listed, because no frame has run yet.
    EXPECT_EQ(Take(), (Events{"root.Awake", "root.OnEnable", "child.Awake", "child.OnEnable",
                              "sys.SceneLoaded"}));
    Frames(2);

    GameObject* oldRoot = scene().Find("root");
    ASSERT_NE(oldRoot, nullptr);
    const int oldId = oldRoot->GetInstanceID();
    // After the reload the test questions the Refs alone; the raw oldRoot and oldProbe pointers
    // must not be dereferenced once their objects are gone.
    Ref<GameObject> oldRootRef = oldRoot;
    Ref<GameObject> oldChildRef = scene().Find("child");
    auto* oldProbe = oldRoot->GetComponent<Probe>();
    Ref<Probe> oldProbeRef = oldProbe;
    // This delayed call and the routine below are both pending when the scene goes. Had either
    // survived, root.Ping or oldTick would turn up in the ten frames at the end.
    oldProbe->Invoke("Ping", 0.1f);
    oldProbe->StartCoroutine(LogEveryFrame(&log, "oldTick"));
    // The builder gives the new root no onUpdate, so the reload is requested once and does not
    // repeat each frame.
    oldProbe->onUpdate = [&] {
        engine.LoadScene(0);
        // Nothing happens until the frame ends.
        EXPECT_EQ(builds, 1);
        EXPECT_TRUE(oldRootRef);
    };
    // Drops the events of the two earlier frames, so the search below sees the reload frame alone.
    Take();
    Frames(1);
    Events events = Take();
    auto unloading = std::find(events.begin(), events.end(), "sys.SceneUnloading");
    ASSERT_NE(unloading, events.end());
    // The rest of the frame ran first, the routine included.
    EXPECT_NE(std::find(events.begin(), unloading, "child.LateUpdate"), unloading);
    EXPECT_NE(std::find(events.begin(), unloading, "oldTick"), unloading);
    // Teardown runs in passes: OnDisable for both objects, then OnDestroy for both, parent before
    // child. Render comes last, so the frame that reloads already draws the new scene.
    EXPECT_EQ(Events(unloading, events.end()),
              (Events{"sys.SceneUnloading", "root.OnDisable", "child.OnDisable", "root.OnDestroy",
                      "child.OnDestroy", "root.Awake", "root.OnEnable", "child.Awake",
                      "child.OnEnable", "sys.SceneLoaded", "sys.Render"}));

    EXPECT_EQ(builds, 2);
    EXPECT_EQ(AwakeCounter::s_awakes, 2);  // statics live on
    EXPECT_EQ(oldRootRef, nullptr);
    EXPECT_EQ(oldChildRef, nullptr);
    EXPECT_EQ(oldProbeRef, nullptr);
    // Old objects left beside the new ones would make this 4.
    EXPECT_EQ(scene().objectCount(), 2);
    ASSERT_NE(scene().Find("root"), nullptr);
    EXPECT_NE(scene().Find("root")->GetInstanceID(), oldId);
    EXPECT_EQ(engine.routineCount(), 0);

    // The new scene starts afresh; nothing of the old one (calls, routines) comes back.
    Frames(10);
    events = Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "root.Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "oldTick"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "root.Ping"), 0);
    // `stages` is a local of this test while the engine belongs to the fixture, so it has to be
    // unregistered before it goes out of scope.
    engine.RemoveSystem(&stages);
}

TEST_F(CoreScene, InstanceIdsAreUniqueAndStaleHandlesReadNull) {
    // Spans all rounds, so an id counts as reused even long after its owner died. A round adds 150
    // ids for the probes (object, transform, component) and 50 for the newcomers, 600 distinct ids
    // in the end.
    std::set<int> seen;
    for (int round = 0; round < 3; ++round) {
        std::vector<Ref<GameObject>> objects;
        std::vector<Ref<Probe>> probes;
        for (int i = 0; i < 50; ++i) {
            Probe* p = CreateProbe("go");
            for (const Object* o :
                 {static_cast<const Object*>(p->gameObject()),
                  static_cast<const Object*>(p->transform()), static_cast<const Object*>(p)}) {
                EXPECT_NE(o->GetInstanceID(), 0);
                EXPECT_TRUE(seen.insert(o->GetInstanceID()).second) << "reused id";
            }
            objects.push_back(p->gameObject());
            probes.push_back(p);
        }
        for (auto& go : objects)
            Destroy(go.get());
        Frames(1);
        // The next round reuses the freed slots; these handles must not see the newcomers.
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(seen.insert(Create("newcomer")->GetInstanceID()).second) << "reused id";
            ASSERT_EQ(objects[static_cast<size_t>(i)], nullptr);
            ASSERT_EQ(probes[static_cast<size_t>(i)], nullptr);
        }
        // Looping over the live list works because Destroy leaves the list alone until the frame
        // ends.
        for (const auto& go : scene().objects())
            Destroy(go.get());
        Frames(1);
        ASSERT_EQ(scene().objectCount(), 0);
    }
}

// Carries a name of its own, so a lookup can be checked by which instance it returned and not just
// by type.
class Tagged : public Component {
public:
    explicit Tagged(std::string id) : id(std::move(id)) {}
    std::string id;
};

TEST_F(CoreScene, ComponentsInChildrenRespectActivation) {
    // root -> hidden (own flag off) -> deep, and root -> shown.
    GameObject* root = Create("root");
    GameObject* hidden = Create("hidden", root);
    hidden->AddComponent<Tagged>("hidden");
    GameObject* deep = Create("deep", hidden);
    deep->AddComponent<Tagged>("deep");
    GameObject* shown = Create("shown", root);
    shown->AddComponent<Tagged>("shown");
    // This takes `deep` out as well, although its own flag is still on: activity depends on the
    // ancestors too.
    hidden->SetActive(false);

    struct Case {
        GameObject* from;
        bool includeInactive;
        const char* first;  // nullptr: none
        std::vector<std::string> all;
    };
    // The search includes the starting object and goes depth first, parent before children: from
    // root with inactive ones included it meets hidden, deep, then shown. `first` is therefore the
    // front of `all`.
    const Case cases[] = {
        {root, false, "shown", {"shown"}},  {root, true, "hidden", {"hidden", "deep", "shown"}},
        {hidden, false, nullptr, {}},       {hidden, true, "hidden", {"hidden", "deep"}},
        {deep, false, nullptr, {}},         {deep, true, "deep", {"deep"}},
        {shown, false, "shown", {"shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from->name + (c.includeInactive ? " incl. inactive" : ""));
        Tagged* t = c.from->GetComponentInChildren<Tagged>(c.includeInactive);
        EXPECT_EQ(t ? t->id : "(none)", c.first ? c.first : "(none)");
        std::vector<Tagged*> all;
        c.from->GetComponentsInChildren<Tagged>(all, c.includeInactive);
        std::vector<std::string> ids;
        for (Tagged* x : all)
            ids.push_back(x->id);
        EXPECT_EQ(ids, c.all);
    }
    // The upward search starts at the object itself, and it finds the component here even though
    // `deep` is inactive.
    EXPECT_EQ(deep->GetComponentInParent<Tagged>()->id, "deep");
    EXPECT_EQ(root->GetComponentInParent<Tagged>(), nullptr);
    // The scene-wide search follows the same rule: inactive objects are skipped unless asked for,
    // so the flag changes the answer from "shown" to "hidden".
    EXPECT_EQ(scene().FindObjectOfType<Tagged>()->id, "shown");
    EXPECT_EQ(scene().FindObjectOfType<Tagged>(true)->id, "hidden");
}

TEST_F(CoreScene, TagsLayersAndFindByName) {
    GameObject* first = Create("twin");
    GameObject* second = Create("twin");
    EXPECT_EQ(first->tag, "Untagged");
    EXPECT_EQ(first->layer, 0);
    second->tag = "Player";
    second->layer = 8;
    EXPECT_TRUE(second->CompareTag("Player"));
    EXPECT_FALSE(second->CompareTag("player"));
    EXPECT_FALSE(first->CompareTag("Player"));

    EXPECT_EQ(scene().Find("twin"), first);  // creation order
    EXPECT_EQ(scene().Find("nobody"), nullptr);
    Destroy(first);
    EXPECT_EQ(scene().Find("twin"), second);  // a dying object is no longer found
    Frames(1);
    EXPECT_EQ(scene().Find("twin"), second);
    EXPECT_EQ(second->layer, 8);
}

}  // namespace
}  // namespace vorx::coretest
