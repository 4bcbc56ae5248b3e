/*
 * Builds the leaderboard screen as a tree of UI objects in the given scene. Small helpers create
 * objects and place their rectangles, and BuildLeaderboardOverlay combines them into backdrop,
 * panel, title, rows and close button. The button and the Escape handler share one close callback.
 * The entries are read once while building, so later scores need a new overlay.
 */
#include "sdk/games/leaderboard_overlay.h"

#include <algorithm>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx::games {
namespace {

constexpr Color kBackdropColor{0, 0, 0, 0.7f};
constexpr Color kPanelColor{0.11f, 0.13f, 0.18f, 0.96f};
constexpr Color kButtonColor{0.31f, 0.76f, 0.97f, 1};

// The RectTransform is added here because callers fetch it with GetComponent and use it without a
// null check. A null parent makes a scene root.
GameObject* UiObject(Scene& scene, const char* name, Transform* parent) {
    GameObject* go = scene.CreateGameObject(name, parent);
    go->AddComponent<RectTransform>();
    return go;
}

// With the anchors on opposite corners, sizeDelta is relative to the parent's size, hence the
// negative double inset: one inset for each side.
void Stretch(RectTransform* rt, Vec2 inset = {}) {
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->anchoredPosition = {};
    rt->sizeDelta = {-2 * inset.x, -2 * inset.y};
}

// A strip across the top of its parent, `top` pixels down, `height` tall, `inset` from the sides.
void TopStrip(RectTransform* rt, float top, float height, float inset) {
    // Anchors and pivot sit on the top edge, so the strip hangs down from there and `top` is
    // negated because y grows upwards. An inset of 40 in a 640 wide panel gives a sizeDelta.x of
    // -80, a strip 560 wide.
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->anchoredPosition = {0, -top};
    rt->sizeDelta = {-2 * inset, height};
}

// Esc (and the gamepad's back button, which arrives as Esc) closes the overlay like its button.
class CloseOnBack final : public Component {
public:
    std::function<void()> onClose;

    void Update() override {
        if (!Input::GetKeyDown(KeyCode::Escape)) return;
        Input::UseKeyDown(KeyCode::Escape);
        // Calling an empty std::function would throw, so a missing callback is skipped.
        if (onClose) onClose();
    }
};

// Returns the Text so that callers can adjust it further, as the title does with bestFit and the
// close label with its colour.
Text* AddLabel(GameObject* go, std::string text, int fontSize, TextAnchor alignment) {
    Text* t = go->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->richText = false;  // names come from outside: never read them as markup
    return t;
}

}  // namespace

// Rank 1, user name "Ana" and score 950 give "#1  ANA  950".
std::string LeaderboardRowText(int rank, const LeaderboardEntry& entry) {
    return "#" + fmt::Int(rank) + "  " + fmt::ToUpperInvariant(entry.userName) + "  " +
           fmt::Int(entry.score);
}

// The canvas scale is screen height over reference height: 1920 pixels against 1280 give 1.5. A
// height of 0 leaves the canvas's own scale in place.
GameObject* BuildLeaderboardOverlay(Scene& scene, const std::vector<LeaderboardEntry>& entries,
                                    std::function<void()> onClose, const std::string& titleText,
                                    const OverlayDef& def) {
    // Assembled whole, then awoken: the button is wired before anything can click it.
    Scene::BuildScope build(scene);

    GameObject* root = UiObject(scene, "LeaderboardOverlay", nullptr);
    Stretch(root->GetComponent<RectTransform>());
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = def.sortingOrder;
    canvas->renderMode = RenderMode::ScreenSpaceOverlay;
    // The same reference screen as the game's portrait layout, whatever the window size.
    if (Screen::height() > 0) canvas->scaleFactor = Screen::height() / def.referenceHeight;

    GameObject* backdrop = UiObject(scene, "Backdrop", root->transform());
    Stretch(backdrop->GetComponent<RectTransform>());
    backdrop->AddComponent<Image>()->color = kBackdropColor;

    GameObject* panel = UiObject(scene, "Panel", root->transform());
    panel->GetComponent<RectTransform>()->sizeDelta = {def.panelWidth, def.panelHeight};
    panel->AddComponent<Image>()->color = kPanelColor;
    Transform* p = panel->transform();

    GameObject* title = UiObject(scene, "Title", p);
    TopStrip(title->GetComponent<RectTransform>(), 0, def.titleHeight, def.rowInset);
    AddLabel(title, titleText.empty() ? std::string("LEADERBOARD") : titleText + " RANKING",
             def.titleFontSize, TextAnchor::MiddleCenter)
        ->bestFit = true;

    // Rows covers the whole panel, title included, so row offsets are measured from the panel's
    // top and must add titleHeight.
    GameObject* rows = UiObject(scene, "Rows", p);
    Stretch(rows->GetComponent<RectTransform>());
    // A negative maxRows counts as 0.
    const int shown = std::min(static_cast<int>(entries.size()), std::max(def.maxRows, 0));
    for (int i = 0; i < shown; ++i) {
        GameObject* row = UiObject(scene, "Row", rows->transform());
        // By default row i starts at 120 + i * 72, so ten rows end at 840. The close button's top
        // edge is at 1040 - 40 - 96 = 904, so an eleventh row, ending at 912, would run into it.
        TopStrip(row->GetComponent<RectTransform>(), def.titleHeight + i * def.rowHeight,
                 def.rowHeight, def.rowInset);
        // The rank is just the position in the list, so entries must arrive sorted, and tied
        // scores still get different ranks.
        AddLabel(row, LeaderboardRowText(i + 1, entries[static_cast<size_t>(i)]), def.rowFontSize,
                 TextAnchor::MiddleLeft);
    }
    if (shown == 0) {
        GameObject* row = UiObject(scene, "Empty", rows->transform());
        TopStrip(row->GetComponent<RectTransform>(), def.titleHeight, def.rowHeight, def.rowInset);
        AddLabel(row, "NO SCORES YET", def.rowFontSize, TextAnchor::MiddleCenter);
    }

    GameObject* closeGo = UiObject(scene, "CloseButton", p);
    RectTransform* closeRect = closeGo->GetComponent<RectTransform>();
    closeRect->anchorMin = closeRect->anchorMax = {0.5f, 0};
    closeRect->pivot = {0.5f, 0};
    closeRect->anchoredPosition = {0, def.buttonMargin};
    closeRect->sizeDelta = {def.buttonWidth, def.buttonHeight};
    closeGo->AddComponent<Image>()->color = kButtonColor;
    // The listener is given onClose before the next statement moves it away; in the other order
    // the button could be left without a callback.
    closeGo->AddComponent<Button>()->onClick.AddListener(onClose);
    root->AddComponent<CloseOnBack>()->onClose = std::move(onClose);
    GameObject* closeLabel = UiObject(scene, "Label", closeGo->transform());
    Stretch(closeLabel->GetComponent<RectTransform>());
    AddLabel(closeLabel, "CLOSE", def.buttonFontSize, TextAnchor::MiddleCenter)->color =
        Color::black();
    return root;
}

}  // namespace vorx::games
