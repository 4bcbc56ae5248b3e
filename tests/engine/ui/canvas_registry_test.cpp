// The event system finds canvases through the registry of enabled canvases: the order and the
// root test must be what a walk of the scene in creation order would give.

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

namespace vorx::uitest {
namespace {

class CanvasRegistry : public UiTest {
public:  // the table's lambdas reach in
    std::string Hit(Vec2 p) {
        RaycastResult r;
        return events.Raycast(p, r) ? r.gameObject->name : "none";
    }
    // Two full-screen canvases of the same sorting order, "first" created before "second", each
    // with one widget over the same spot.
    void Build() {
        first = MakeCanvas("first");
        MakeWidget("a", first, 0, 0, 100, 100);
        second = MakeCanvas("second");
        MakeWidget("b", second, 0, 0, 100, 100);
    }
    GameObject *first = nullptr, *second = nullptr;
};

TEST_F(CanvasRegistry, LaterCreatedCanvasWinsWhateverTheOrderOfEnabling) {
    struct Case {
        const char* what;
        std::function<void(CanvasRegistry&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"as built", nullptr, "b"},
        {"the later one re-enabled",
         [](CanvasRegistry& t) {
             t.second->GetComponent<Canvas>()->SetEnabled(false);
             t.second->GetComponent<Canvas>()->SetEnabled(true);
         },
         "b"},
        {"the later one re-activated",
         [](CanvasRegistry& t) {
             t.second->SetActive(false);
             t.second->SetActive(true);
         },
         "b"},
        {"the later one switched off", [](CanvasRegistry& t) { t.second->SetActive(false); }, "a"},
        {"the later one destroyed this frame", [](CanvasRegistry& t) { Destroy(t.second); }, "a"},
        // Nested, it is laid out inside the earlier one's rectangle, away from the point.
        {"the later one nested in the earlier",
         [](CanvasRegistry& t) { t.second->transform()->SetParent(t.first->transform(), false); },
         "a"},
        {"a world-space later one",
         [](CanvasRegistry& t) {
             t.second->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
         },
         "a"},
    };
    for (const Case& c : cases) {
        Reload();
        Build();
        Frame();
        if (c.change) c.change(*this);
        EXPECT_EQ(Hit({50, 50}), c.expected) << c.what;
    }
    // Destroyed canvases leave the registry with their objects.
    Reload();
    EXPECT_TRUE(Canvas::ActiveCanvases().empty());
}

}  // namespace
}  // namespace vorx::uitest
