// Recyclable objects (object pools): destroyed as any object is, but kept in the scene inactive
// under new handles, and brought back to life by activating them again.

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "fixtures/alloc_counter.h"

namespace vorx::coretest {
namespace {

class CoreRecycle : public CoreTest {};

TEST_F(CoreRecycle, DestroyedLikeAnyObjectThenBackFreshUnderNewHandles) {
    GameObject* root = Create("root");
    root->SetRecyclable(true);
    AddProbe(root, "root");
    GameObject* child = Create("child", root);
    AddProbe(child, "child");
    Frames(1);
    Ref<GameObject> rootRef = root, childRef = child;
    Ref<Probe> probeRef = root->GetComponent<Probe>();
    Ref<Transform> childTransform = child->transform();
    const int id = root->GetInstanceID();
    const int objects = scene().objectCount();
    Take();

    Destroy(root);
    EXPECT_TRUE(child->IsDestroying());
    Frames(1);
    // Switched off as a destroyed object is, but not destroyed.
    Events events = Take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(Events(events.end() - 2, events.end()),
              (Events{"root.OnDisable", "child.OnDisable"}));
    EXPECT_EQ(rootRef, nullptr);
    EXPECT_EQ(childRef, nullptr);
    EXPECT_EQ(probeRef, nullptr);
    EXPECT_EQ(childTransform, nullptr);
    EXPECT_EQ(scene().objectCount(), objects);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_FALSE(root->IsDestroying());
    EXPECT_NE(root->GetInstanceID(), id);

    // Activated again, it lives as a new object: Awake, OnEnable, then Start.
    root->SetActive(true);
    Frames(1);
    events = Take();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(Events(events.begin(), events.begin() + 6),
              (Events{"root.Awake", "root.OnEnable", "child.Awake", "child.OnEnable", "root.Start",
                      "child.Start"}));
}

TEST_F(CoreRecycle, WhatWasPendingForAnEarlierLifeNeverReachesTheNextOne) {
    GameObject* go = Create("missile");
    go->SetRecyclable(true);
    Probe* probe = AddProbe(go, "missile");
    Frames(1);
    Destroy(go, 1.0f);  // a lifetime cut short by a hit
    probe->Invoke("Ping", 0.5f);
    Destroy(go);
    Frames(1);
    go->SetActive(true);
    Frames(100);  // 2 s: both the delayed call and the delayed destruction are long due
    EXPECT_TRUE(go->activeSelf());
    EXPECT_FALSE(go->IsDestroying());
    EXPECT_EQ(CountOf("missile.Ping"), 0);
    EXPECT_EQ(CountOf("missile.OnDisable"), 1);
    // The next life schedules, asks and cancels afresh.
    EXPECT_FALSE(probe->IsInvoking());
    probe->Invoke("Ping", 0.1f);
    probe->Invoke("Ping", 0.2f);
    EXPECT_TRUE(probe->IsInvoking("Ping"));
    Frames(8);
    EXPECT_EQ(CountOf("missile.Ping"), 1);
    EXPECT_TRUE(probe->IsInvoking("Ping"));
    probe->CancelInvoke("Ping");
    EXPECT_FALSE(probe->IsInvoking());
    Frames(20);
    EXPECT_EQ(CountOf("missile.Ping"), 1);
}

TEST_F(CoreRecycle, AReloadFreesRecyclableObjects) {
    GameObject* go = Create("missile");
    go->SetRecyclable(true);
    AddProbe(go, "missile");
    Frames(1);
    Ref<GameObject> ref = go;
    scene().Clear();
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(scene().objectCount(), 0);
    EXPECT_EQ(CountOf("missile.OnDestroy"), 1);
}

/// No hooks: nothing of its own allocates.
class Plain : public Component {};

TEST_F(CoreRecycle, DestroyingAndRecyclingInAWarmSceneAllocatesNothing) {
    std::vector<GameObject*> pooled;
    for (int i = 0; i < 8; ++i) {
        GameObject* go = Create("pooled");
        go->SetRecyclable(true);
        go->AddComponent<Plain>();
        Create("part", go)->AddComponent<Plain>();
        pooled.push_back(go);
    }
    std::vector<GameObject*> doomed;
    for (int i = 0; i < 8; ++i) {
        GameObject* go = Create("doomed");
        go->AddComponent<Plain>();
        Create("part", Create("part", go))->AddComponent<Plain>();
        doomed.push_back(go);
    }
    Frames(1);
    // A first round sizes what the destruction path keeps.
    for (GameObject* go : pooled)
        Destroy(go, 0.01f);
    Frames(2);

    test::AllocationCounter count;
    for (int round = 0; round < 3; ++round) {
        for (GameObject* go : pooled)
            go->SetActive(true);
        Frames(1);
        for (GameObject* go : pooled)
            Destroy(go, round == 0 ? 0.0f : 0.01f);
        Frames(2);
    }
    for (GameObject* go : doomed)
        Destroy(go);
    Frames(1);
    EXPECT_EQ(count.allocations(), 0);
    EXPECT_EQ(scene().objectCount(), 8 * 2);
}

}  // namespace
}  // namespace vorx::coretest
