/*
 * Finds widgets by child path under the canvas and overwrites their rectangles, text settings and
 * pictures. ApplyUiLayout is the entry point and gives each group of screens to its own function,
 * which works through the small helpers at the top. A lookup may yield null and those helpers then
 * do nothing, so most calls are chained without checks, and a misspelt or renamed widget keeps its
 * old look with no error. No state is held here: the results live in the components. Order matters
 * where a helper reads what another wrote, as FitNames does with the size set by Font.
 */
#include "scene/ui_layout.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx {
namespace {

constexpr Color kGold = Color::FromHex(0xFFD54F);
// kPanel and kChip are the same navy at different opacity: the denser one backs the end screens
// and the loading popup, the thinner one small labels that leave the picture behind them visible.
constexpr Color kPanel = Color::FromHex(0x0D1B3A, 0.82f);
constexpr Color kChip = Color::FromHex(0x0D1B3A, 0.45f);

// Follows a "/"-separated path of child names below `root`.
Transform* Path(Transform* root, std::string_view path) {
    // A null root gives null and an empty path gives the root itself. "Inner/Count" first finds
    // "Inner", then "Count" below it; a missing step makes t null and ends the loop.
    Transform* t = root;
    while (t && !path.empty()) {
        const size_t slash = path.find('/');
        t = t->Find(path.substr(0, slash));
        // The last name has no slash, so the rest must be set empty explicitly: npos + 1 wraps to
        // 0, and substr would return the same name again, to be searched for one level too deep.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return t;
}

// Filled by brace lists in member order: anchor, pivot, position, size. The anchor is a point of
// the parent and the pivot a point of the widget, both from 0 to 1 with y upwards; position leads
// from the first to the second. {{0.5f, 1}, {0.5f, 1}, {0, -150}, {680, 150}} centres a 680 wide
// box whose top edge lies 150 below the parent's top.
struct Placement {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position;
    Vec2 size{100, 100};
};

// Pins both anchors to one point, which makes sizeDelta the real size whatever the parent
// measures. Returns null when the object or its RectTransform is missing, so callers that adjust
// the result must test it.
RectTransform* Place(Transform* t, const Placement& p) {
    if (!t) return nullptr;
    auto* rt = t->gameObject()->GetComponent<RectTransform>();
    if (!rt) return nullptr;
    rt->anchorMin = rt->anchorMax = p.anchor;
    rt->pivot = p.pivot;
    rt->anchoredPosition = p.position;
    rt->sizeDelta = p.size;
    return rt;
}

// Spreads the widget over its parent, so it follows the parent's size. With anchors at opposite
// corners sizeDelta is relative to the parent: an inset of 10 gives -20 on each axis, a margin of
// 10 on each side.
void Stretch(Transform* t, float inset = 0) {
    if (!t) return;
    if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) {
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = {};
        rt->sizeDelta = {-2 * inset, -2 * inset};
    }
}

// Sets size, alignment and colour together, so leaving out the last two resets the text to centred
// white.
void Font(Transform* t, int size, TextAnchor align = TextAnchor::MiddleCenter,
          Color color = Color::white()) {
    if (!t) return;
    if (auto* text = t->gameObject()->GetComponent<Text>()) {
        text->fontSize = size;
        text->alignment = align;
        text->color = color;
    }
}

// Texts that carry player names (up to 22 characters) shrink to fit their boxes.
void FitNames(Transform* t) {
    if (!t) return;
    if (auto* text = t->gameObject()->GetComponent<Text>()) {
        text->bestFit = true;
        // Reads the size already set, so Font has to run first. The lower limit is half that size
        // but at least 10: 64 gives 32, and 21 gives 10.
        text->minFontSize = std::max(10, text->fontSize / 2);
    }
}

// Gives a widget a picture; decorative pictures let presses through.
Image* Skin(Transform* t, std::string sprite, Color color, bool catchesPresses = false) {
    if (!t) return nullptr;
    Image* image = t->gameObject()->GetComponent<Image>();
    // Only an Image added here gets its raycastTarget from catchesPresses. One that already exists
    // keeps its setting, while its sprite and colour are replaced in either case.
    if (!image) {
        image = t->gameObject()->AddComponent<Image>();
        image->raycastTarget = catchesPresses;
    }
    image->sprite = std::move(sprite);
    image->color = color;
    return image;
}

// A caption on a button that has none.
void Caption(Scene& s, Transform* button, std::string text, int size) {
    // The lookup keeps a repeated pass from stacking a second caption on the button.
    if (!button || button->Find("Caption")) return;
    GameObject* go = s.CreateGameObject("Caption", button);
    // The RectTransform must exist before Stretch and the Text before Font, because both helpers
    // skip an object that lacks the component.
    go->AddComponent<RectTransform>();
    Stretch(go->transform());
    Text* t = go->AddComponent<Text>();
    t->text = std::move(text);
    Font(go->transform(), size);
}

void LayoutMenu(Scene& s, Transform* menu) {
    if (!menu) return;
    Stretch(menu);
    Place(Path(menu, "Title"), {{0.5f, 1}, {0.5f, 1}, {0, -150}, {680, 150}});
    Font(Path(menu, "Title"), 104, TextAnchor::MiddleCenter, Color::white());
    Transform* coins = Path(menu, "Coins");
    Place(coins, {{1, 1}, {1, 1}, {-24, -28}, {210, 64}});
    Skin(coins, "pill", kChip);
    Font(coins, 38, TextAnchor::MiddleCenter, kGold);
    Place(Path(menu, "ModePicture"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 190}, {230, 200}});
    // Tints an existing picture only; Skin would also replace its sprite, or add an Image where
    // there is none.
    if (Transform* picture = Path(menu, "ModePicture"))
        if (auto* image = picture->gameObject()->GetComponent<Image>()) image->color = kGold;
    Place(Path(menu, "ModeName"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {560, 80}});
    Font(Path(menu, "ModeName"), 60);
    Place(Path(menu, "Best"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -50}, {420, 100}});
    Font(Path(menu, "Best"), 34, TextAnchor::MiddleCenter, Color::FromHex(0xE3F2FD));
    Transform* name = Path(menu, "NameField");
    Place(name, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -150}, {440, 70}});
    Skin(name, "pill", Color::FromHex(0xFFFFFF, 0.92f), true);
    Transform* play = Path(menu, "PlayButton");
    Place(play, {{0.5f, 0}, {0.5f, 0}, {0, 280}, {440, 130}});
    Skin(play, "pill", Color::FromHex(0x43D17A), true);
    Caption(s, play, "PLAY", 72);
    Transform* board = Path(menu, "LeaderboardButton");
    Place(board, {{0.5f, 0}, {0.5f, 0}, {0, 130}, {320, 88}});
    Skin(board, "pill", Color::FromHex(0x5C6BC0), true);
    Caption(s, board, "RANKING", 40);
    Transform* settings = Path(menu, "SettingsPanel");
    Place(settings, {{0, 1}, {0, 1}, {24, -28}, {320, 80}});
    Place(Path(settings, "VibrationSwitch"), {{0, 0.5f}, {0, 0.5f}, {0, 0}, {72, 72}});
    Skin(Path(settings, "VibrationSwitch"), "circle", Color::FromHex(0xFFFFFF, 0.85f), true);
    // Both sign buttons get the same rectangle, starting at x 90, 18 to the right of the 72 wide
    // switch.
    Place(Path(settings, "SignInButton"), {{0, 0.5f}, {0, 0.5f}, {90, 0}, {200, 64}});
    Skin(Path(settings, "SignInButton"), "pill", Color::FromHex(0x26A69A), true);
    Place(Path(settings, "SignOutButton"), {{0, 0.5f}, {0, 0.5f}, {90, 0}, {200, 64}});
    Skin(Path(settings, "SignOutButton"), "pill", Color::FromHex(0x78909C), true);
}

void LayoutHud(Transform* hud) {
    if (!hud) return;
    Stretch(hud);
    Transform* timer = Path(hud, "TimerText");
    // The shift of 40 fits the timer between its neighbours: on a 720 wide canvas it spans x 305
    // to 495, with the scoreboard ending at 248 and the kill counter starting at 554. StepBar
    // repeats the shift and width to stay lined up below it.
    Place(timer, {{0.5f, 1}, {0.5f, 1}, {40, -24}, {190, 74}});
    Skin(timer, "pill", kChip);
    Font(timer, 52);
    Place(Path(hud, "StepBar"), {{0.5f, 1}, {0.5f, 1}, {40, -112}, {190, 14}});
    Skin(Path(hud, "StepBar"), "pill", Color::FromHex(0x7CF29A));
    Place(Path(hud, "FiveSecondsText"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 260}, {500, 170}});
    Font(Path(hud, "FiveSecondsText"), 130, TextAnchor::MiddleCenter, Color::FromHex(0xFF5252));
    Transform* countdown = Path(hud, "TimerTextAnim");
    Place(countdown, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {400, 300}});
    Stretch(Path(countdown, "Inner"));
    Stretch(Path(countdown, "Inner/Count"));
    Font(Path(countdown, "Inner/Count"), 200, TextAnchor::MiddleCenter, Color::white());
    Transform* helper = Path(hud, "HelperPanel");
    Place(helper, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {620, 80}});
    Skin(helper, "pill", kChip);
    Stretch(Path(helper, "Hint"));
    Font(Path(helper, "Hint"), 32);
    Transform* board = Path(hud, "Scoreboard");
    Place(board, {{0, 1}, {0, 1}, {12, -20}, {236, 150}});
    for (int i = 0; i < 3; ++i) {
        Transform* row = Path(board, "ScoreRow" + std::to_string(i));
        // Rows are 40 high at a step of 46, leaving gaps of 6; the third ends at 132, inside the
        // board's 150.
        Place(row, {{0, 1}, {0, 1}, {0, -static_cast<float>(i) * 46}, {236, 40}});
        if (row)
            if (auto* image = row->gameObject()->GetComponent<Image>()) {
                // Sets the sprite without Skin so that the row keeps its present colour.
                image->sprite = "pill";
                image->raycastTarget = false;
            }
        Stretch(Path(row, "Texts"));
        Place(Path(row, "Texts/Rank"), {{0, 0.5f}, {0, 0.5f}, {12, 0}, {36, 42}});
        Font(Path(row, "Texts/Rank"), 21, TextAnchor::MiddleLeft);
        Place(Path(row, "Texts/Name"), {{0, 0.5f}, {0, 0.5f}, {40, 0}, {140, 40}});
        Font(Path(row, "Texts/Name"), 21, TextAnchor::MiddleLeft);
        FitNames(Path(row, "Texts/Name"));
        Place(Path(row, "Texts/Value"), {{1, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 40}});
        Font(Path(row, "Texts/Value"), 21, TextAnchor::MiddleRight);
        // The pivots above are the centres: shift by half a width to align the edges.
        if (auto* rt = Place(Path(row, "Texts/Rank"), {{0, 0.5f}, {0, 0.5f}, {12, 0}, {36, 42}}))
            rt->pivot = {0, 0.5f};
        if (auto* rt = Place(Path(row, "Texts/Name"), {{0, 0.5f}, {0, 0.5f}, {40, 0}, {140, 40}}))
            rt->pivot = {0, 0.5f};
        if (auto* rt = Place(Path(row, "Texts/Value"), {{1, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 40}}))
            rt->pivot = {1, 0.5f};
    }
    Transform* kills = Path(hud, "KillCounter");
    Place(kills, {{1, 1}, {1, 1}, {-16, -20}, {150, 64}});
    Skin(kills, "pill", kChip);
    Font(kills, 40, TextAnchor::MiddleCenter, Color::FromHex(0xFF8A80));
    Transform* killUi = Path(hud, "KillUI");
    Stretch(killUi);
    // Starts 16 below the kill counter, which ends at 20 + 64 = 84. This holds because KillUI is
    // stretched over the whole HUD.
    Place(Path(killUi, "KillLog"), {{1, 1}, {1, 1}, {-16, -100}, {400, 200}});
    Font(Path(killUi, "KillLog"), 24, TextAnchor::UpperRight);
    FitNames(Path(killUi, "KillLog"));
    Place(Path(killUi, "Announce"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 330}, {700, 130}});
    Font(Path(killUi, "Announce"), 64, TextAnchor::MiddleCenter, kGold);
    FitNames(Path(killUi, "Announce"));
    Transform* hardcore = Path(hud, "HardcoreProgress");
    Place(hardcore, {{0.5f, 1}, {0.5f, 1}, {0, -150}, {460, 40}});
    Stretch(Path(hardcore, "Bar"));
    Skin(Path(hardcore, "Bar"), "pill", Color::FromHex(0xFF7043));
    Stretch(Path(hardcore, "Bar/Current"));
    Font(Path(hardcore, "Bar/Current"), 26);
    Stretch(Path(hardcore, "Bar/Frame"));
    Skin(Path(hardcore, "Bar/Frame"), "pill", Color::FromHex(0xFFFFFF, 0.18f));
    // Anchored to the bar's bottom edge with the pivot at its own top, so the text hangs 6 below
    // the bar.
    Place(Path(hardcore, "Bar/Best"), {{0.5f, 0}, {0.5f, 1}, {0, -6}, {460, 36}});
    Font(Path(hardcore, "Bar/Best"), 24, TextAnchor::UpperCenter, Color::FromHex(0xE3F2FD));
    for (const char* name : {"FireButton", "FireButtonAoE"}) {
        // Both fire buttons take the same spot. The pivot is the centre here, so the ring placed
        // below with the same anchor and position is concentric and, at 164 against 132, reaches
        // 16 beyond them.
        Place(Path(hud, name), {{1, 0}, {0.5f, 0.5f}, {-110, 120}, {132, 132}});
        // "FireButton" has 10 characters, so name[10] is its terminating zero and selects
        // 0xFFB74D; in "FireButtonAoE" it is 'A' and selects 0xFF7043. Renaming either button
        // affects this test.
        Skin(Path(hud, name), "circle", Color::FromHex(name[10] ? 0xFF7043 : 0xFFB74D, 0.9f));
    }
    Place(Path(hud, "FireButtonAoERing"), {{1, 0}, {0.5f, 0.5f}, {-110, 120}, {164, 164}});
    Skin(Path(hud, "FireButtonAoERing"), "ring", Color::FromHex(0xFFE082));
    Transform* stick = Path(hud, "Stick");
    // The stick gets pictures only; its position and size stay as they were built.
    Skin(Path(stick, "Background"), "stick_ring", Color::FromHex(0xFFFFFF, 0.45f));
    Skin(Path(stick, "Background/Handle"), "stick_knob", Color::FromHex(0xFFFFFF, 0.8f));
    Transform* dead = Path(hud, "DeadPopup");
    Stretch(dead);
    Skin(dead, "rect", Color::FromHex(0x000000, 0.45f));
    Place(Path(dead, "RespawnText"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {300, 200}});
    Font(Path(dead, "RespawnText"), 130);
    Place(Path(dead, "RespawnRing"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {280, 280}});
    Skin(Path(dead, "RespawnRing"), "ring", Color::FromHex(0xFFFFFF, 0.9f));
}

// Shared by the three end screens: backdrop, heading and the line for a failed video. The
// heading's name is a parameter because the classic popup calls it "EndText" and the others
// "Title".
void LayoutEndCommon(Transform* popup, const char* title) {
    Stretch(popup);
    Skin(popup, "rect", kPanel);
    Place(Path(popup, title), {{0.5f, 1}, {0.5f, 1}, {0, -150}, {700, 130}});
    Font(Path(popup, title), 74, TextAnchor::MiddleCenter, kGold);
    Transform* fail = Path(popup, "RewardedVideoFail");
    Place(fail, {{0.5f, 0}, {0.5f, 0}, {0, 120}, {640, 60}});
    Font(fail, 28, TextAnchor::MiddleCenter, Color::FromHex(0xFF8A80));
}

void LayoutEndScreens(Transform* canvas) {
    Transform* classic = Path(canvas, "EndPopup");
    if (classic) {
        LayoutEndCommon(classic, "EndText");
        Transform* list = Path(classic, "LevelList");
        // Eight rows at a step of 70. The last starts at 490 and ends at 552 of 560; the row
        // count, step and list height have to change together.
        Place(list, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {620, 8 * 70}});
        for (int i = 0; i < 8; ++i) {
            Transform* row = Path(list, "Row" + std::to_string(i));
            Place(row, {{0.5f, 1}, {0.5f, 1}, {0, -static_cast<float>(i) * 70}, {620, 62}});
            if (auto* rt = row ? row->gameObject()->GetComponent<RectTransform>() : nullptr)
                rt->pivot = {0.5f, 1};
            if (row)
                if (auto* image = row->gameObject()->GetComponent<Image>()) {
                    image->sprite = "pill";
                    image->color = Color::FromHex(0xFFFFFF, 0.16f);
                    image->raycastTarget = false;
                }
            Transform* info = Path(row, "Info");
            Stretch(info);
            // Colour and Crown are placed by their centres, Name by its left edge: they span 20 to
            // 60, 68 to 108 and from 116 on, which leaves gaps of 8.
            Place(Path(info, "Colour"), {{0, 0.5f}, {0.5f, 0.5f}, {40, 0}, {40, 40}});
            // Skin always writes a colour, so the present one is read and passed back to survive
            // the change of sprite. The Colour object must already carry an Image.
            Skin(Path(info, "Colour"), "circle",
                 Path(info, "Colour")
                     ? Path(info, "Colour")->gameObject()->GetComponent<Image>()->color
                     : Color::white());
            Place(Path(info, "Crown"), {{0, 0.5f}, {0.5f, 0.5f}, {88, 2}, {40, 34}});
            if (auto* rt = Place(Path(info, "Name"), {{0, 0.5f}, {0, 0.5f}, {116, 0}, {300, 62}}))
                rt->pivot = {0, 0.5f};
            Font(Path(info, "Name"), 30, TextAnchor::MiddleLeft);
            if (auto* rt = Place(Path(info, "Score"), {{1, 0.5f}, {1, 0.5f}, {-24, 0}, {150, 62}}))
                rt->pivot = {1, 0.5f};
            Font(Path(info, "Score"), 30, TextAnchor::MiddleRight, kGold);
            // Coins hangs on the row itself, not on Info. Its right edge is 180 from the row's
            // right, just clear of Score, which takes up 24 to 174.
            Place(Path(row, "Coins"), {{1, 0.5f}, {1, 0.5f}, {-180, 0}, {120, 50}});
            Stretch(Path(row, "Coins/CoinText"));
            Font(Path(row, "Coins/CoinText"), 26, TextAnchor::MiddleCenter, kGold);
        }
        Place(Path(classic, "RespawnOffer"), {{0.5f, 0}, {0.5f, 0}, {0, 220}, {480, 110}});
    }
    Transform* survival = Path(canvas, "EndPopupSurvival");
    if (survival) {
        LayoutEndCommon(survival, "Title");
        Place(Path(survival, "Place"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 220}, {500, 200}});
        Font(Path(survival, "Place"), 150);
        Place(Path(survival, "Coins"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120}, {500, 80}});
        Font(Path(survival, "Coins"), 52, TextAnchor::MiddleCenter, kGold);
        Transform* row = Path(survival, "PlayerRow");
        Place(row, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {560, 70}});
        Skin(row, "pill", Color::FromHex(0xFFFFFF, 0.16f));
        Place(Path(row, "Colour"), {{0, 0.5f}, {0.5f, 0.5f}, {40, 0}, {44, 44}});
        // Changes the sprite alone, so the colour already on the Image stays. The object must
        // carry an Image.
        if (Transform* c = Path(row, "Colour"))
            c->gameObject()->GetComponent<Image>()->sprite = "circle";
        Place(Path(row, "Place"), {{0, 0.5f}, {0.5f, 0.5f}, {100, 0}, {70, 70}});
        Font(Path(row, "Place"), 32);
        if (auto* rt = Place(Path(row, "Name"), {{0, 0.5f}, {0, 0.5f}, {150, 0}, {380, 70}}))
            rt->pivot = {0, 0.5f};
        Font(Path(row, "Name"), 32, TextAnchor::MiddleLeft);
        Place(Path(survival, "DoubleOffer"), {{0.5f, 0}, {0.5f, 0}, {0, 240}, {480, 110}});
    }
    Transform* hardcore = Path(canvas, "EndPopupHardcore");
    if (hardcore) {
        LayoutEndCommon(hardcore, "Title");
        Place(Path(hardcore, "Coins"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -140}, {500, 80}});
        Font(Path(hardcore, "Coins"), 52, TextAnchor::MiddleCenter, kGold);
        Transform* bar = Path(hardcore, "ProgressBar");
        Place(bar, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {540, 56}});
        if (bar)
            if (auto* image = bar->gameObject()->GetComponent<Image>()) {
                image->sprite = "pill";
                // White is taken as "no colour chosen" and becomes orange; any other tint is kept.
                if (image->color == Color::white()) image->color = Color::FromHex(0xFF7043);
            }
        Place(Path(bar, "Percent"), {{0.5f, 0}, {0.5f, 1}, {0, -10}, {540, 70}});
        Font(Path(bar, "Percent"), 44);
        Place(Path(hardcore, "DoubleOffer"), {{0.5f, 0}, {0.5f, 0}, {0, 240}, {480, 110}});
    }
}

}  // namespace

// Without a "Canvas" object nothing is changed. Running the pass again writes the same values and
// adds no second captions or images. Only LayoutMenu needs the scene, to create its button
// captions.
void ApplyUiLayout(Scene& scene) {
    GameObject* canvasGo = scene.Find("Canvas");
    if (!canvasGo) return;
    Transform* canvas = canvasGo->transform();
    LayoutMenu(scene, Path(canvas, "Menu"));
    LayoutHud(Path(canvas, "HUD"));
    LayoutEndScreens(canvas);
    Transform* loading = Path(canvas, "LoadingPopup");
    Stretch(loading);
    Skin(loading, "rect", kPanel);
    Stretch(Path(loading, "LoadingText"));
    Font(Path(loading, "LoadingText"), 52);
}

}  // namespace vorx
