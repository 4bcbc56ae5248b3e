// Transform write tracking (what the physics world uses instead of polling its static colliders)
// and the typed component lookup.

#include <algorithm>
#include <functional>
#include <vector>

#include "core_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_handler.h"

namespace vorx::coretest {
namespace {

class CoreWriteTracking : public CoreTest {
protected:
    ~CoreWriteTracking() override {
        for (Transform* t : tracked)
            t->UntrackWrites();
        Written();  // leave the list empty for the next test
    }

    void Track(GameObject* go) {
        go->transform()->TrackWrites();
        tracked.push_back(go->transform());
    }
    /// Names of the transforms reported since the last call, in report order.
    std::vector<std::string> Written() {
        std::vector<Transform*> out;
        Transform::TakeWrites(out);
        std::vector<std::string> names;
        for (Transform* t : out)
            names.push_back(t->gameObject()->name);
        return names;
    }

    std::vector<Transform*> tracked;
};

TEST_F(CoreWriteTracking, WritesToTrackedTransformsAndTheirAncestorsAreReportedOnce) {
    // city -> block -> house (tracked); shed is a sibling of block, never tracked.
    GameObject* city = Create("city");
    GameObject* block = Create("block", city);
    GameObject* house = Create("house", block);
    GameObject* shed = Create("shed", city);
    Track(house);
    Written();

    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"own pose, twice",
         [&] {
             house->transform()->SetLocalPosition({1, 0, 0});
             house->transform()->SetLocalRotation(Quat::Euler(0, 30, 0));
         },
         {"house"}},
        {"an ancestor",
         [&] {
             city->transform()->SetLocalScale({2, 2, 2});
         },
         {"city"}},
        {"ancestor and self",
         [&] {
             block->transform()->SetPosition({0, 0, 5});
             house->transform()->SetPosition({0, 0, 6});
         },
         {"block", "house"}},
        {"an untracked branch",
         [&] {
             shed->transform()->SetPosition({3, 0, 0});
         },
         {}},
        {"the object's layer", [&] { house->layer = 8; }, {"house"}},
        {"the same layer again", [&] { house->layer = 8; }, {}},
        {"a child added under an ancestor", [&] { Create("annex", block); }, {"block"}},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(Written(), c.expected) << c.what;
    }
    EXPECT_TRUE(city->transform()->tracksDescendants());
    EXPECT_FALSE(house->transform()->tracksDescendants());
}

TEST_F(CoreWriteTracking, TrackingFollowsReparentingUntrackingAndDestruction) {
    GameObject* a = Create("a");
    GameObject* b = Create("b");
    GameObject* item = Create("item", a);
    Track(item);
    item->transform()->SetParent(b->transform());
    Written();

    // The old parent no longer leads to a tracked transform; the new one does.
    a->transform()->SetPosition({1, 0, 0});
    b->transform()->SetPosition({1, 0, 0});
    EXPECT_EQ(Written(), std::vector<std::string>{"b"});
    EXPECT_FALSE(a->transform()->tracksDescendants());

    // Nested calls: one UntrackWrites leaves it tracked.
    item->transform()->TrackWrites();
    item->transform()->UntrackWrites();
    item->transform()->SetPosition({2, 0, 0});
    EXPECT_EQ(Written(), std::vector<std::string>{"item"});

    // A written transform destroyed before the list is taken leaves the list.
    GameObject* doomed = Create("doomed", b);
    doomed->transform()->TrackWrites();
    doomed->transform()->SetPosition({5, 0, 0});
    item->transform()->SetPosition({3, 0, 0});
    Destroy(doomed);
    Frames(1);
    EXPECT_EQ(Written(), (std::vector<std::string>{"b", "item"}));  // b: a child was added

    item->transform()->UntrackWrites();
    tracked.clear();
    b->transform()->SetPosition({4, 0, 0});
    item->transform()->SetPosition({4, 0, 0});
    EXPECT_EQ(Written(), std::vector<std::string>{});
}

// Clicks through the interface; a base class of Component users derive from.
class ClickCounter : public Component, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData&) override {}
};
class LoudClickCounter final : public ClickCounter {};

TEST_F(CoreWriteTracking, GetComponentFindsExactBaseAndInterfaceTypesAfterRemovals) {
    GameObject* go = Create("go");
    Image* image = go->AddComponent<Image>();
    LoudClickCounter* loud = go->AddComponent<LoudClickCounter>();
    Probe* probe = AddProbe(go, "p");

    EXPECT_EQ(go->GetComponent<Transform>(), go->transform());
    EXPECT_EQ(go->GetComponent<Image>(), image);
    EXPECT_EQ(go->GetComponent<ClickCounter>(), loud);  // a base class
    EXPECT_EQ(go->GetComponent<IPointerClickHandler>(), static_cast<IPointerClickHandler*>(loud));
    EXPECT_EQ(go->GetComponent<Probe>(), probe);
    EXPECT_EQ(go->GetComponent<Button>(), nullptr);

    Destroy(image);
    Frames(1);
    EXPECT_EQ(go->GetComponent<Image>(), nullptr);
    EXPECT_EQ(go->GetComponent<LoudClickCounter>(), loud);
    EXPECT_EQ(go->GetComponent<Probe>(), probe);
    Image* again = go->AddComponent<Image>();
    EXPECT_EQ(go->GetComponent<Image>(), again);
}

}  // namespace
}  // namespace vorx::coretest
