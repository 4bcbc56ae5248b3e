#include "scene/end_screens.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/match/level_manager.h"
#include "scene/screen_kit.h"

namespace vorx {
namespace {

using namespace ui;

void RequestReward() {
    if (LevelManager* lm = LevelManager::Instance.get()) lm->RequestReward();
}

void NextGame() {
    if (LevelManager* lm = LevelManager::Instance.get()) lm->NextGame();
}

// An end screen: an opaque backdrop that hides the match interface and takes every press, the
// headline at the top and, at the bottom, the control to the next match.
GameObject* EndScreen(Scene& s, Transform* canvas, const char* name, const char* titleName,
                      Ref<Text>& title) {
    GameObject* popup = Node(s, name, canvas, false);
    Stretch(popup);
    Image* back = popup->AddComponent<Image>();
    back->sprite = "rect";
    back->color = Color::FromHex(0x0D1B3A);  // opaque: nothing of the match shows through
    back->raycastTarget = true;
    title = Label(s, titleName, popup->transform(), {{0.5f, 1}, {0.5f, 1}, {0, -150}, {680, 130}},
                  "", {74, TextAnchor::MiddleCenter, kGold, true});
    return popup;
}

// The offer panel (shown and hidden by the match controller) with its button to the video.
GameObject* Offer(Scene& s, Transform* popup, const char* name, const char* caption) {
    GameObject* panel = Node(s, name, popup);
    Place(panel, {{0.5f, 0}, {0.5f, 0}, {0, 290}, {520, 110}});
    Button* offer = MakeButton(s, "OfferButton", panel->transform(),
                               {{0.5f, 0.5f}, {0.5f, 0.5f}, {}, {520, 110}},
                               {"pill", Color::FromHex(0xFFB300), "", 40}, &RequestReward);
    // A play mark in front of the caption says "video".
    Image* mark =
        Picture(s, "VideoMark", offer->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {62, 0}, {56, 56}},
                "circle", Color::FromHex(0x0D1B3A, 0.85f));
    Image* play = Picture(s, "Play", mark->transform(),
                          {{0.5f, 0.5f}, {0.5f, 0.5f}, {3, 0}, {26, 26}}, "arrow", Color::white());
    play->transform()->SetEulerAngles({0, 0, -90});
    Label(s, "Caption", offer->transform(), {{0, 0.5f}, {0, 0.5f}, {104, 0}, {396, 100}}, caption,
          {40, TextAnchor::MiddleCenter, Color::FromHex(0x0D1B3A), true});
    return panel;
}

Text* FailText(Scene& s, Transform* popup) {
    Text* fail = Label(s, "RewardedVideoFail", popup, {{0.5f, 0}, {0.5f, 0}, {0, 410}, {660, 76}},
                       "", {28, TextAnchor::MiddleCenter, kWarn, true});
    fail->gameObject()->SetActive(false);
    return fail;
}

void NextButton(Scene& s, Transform* popup) {
    MakeButton(s, "NextButton", popup, {{0.5f, 0}, {0.5f, 0}, {0, 140}, {360, 100}},
               {"pill", kGreen, "NEXT", 48}, &NextGame)
        ->focusFirst = true;
}

// One row of the Classic ranking: child 0 = {colour image, crown, name text, score text},
// child 1 = the coin slot with its text as child 0. The row's own image marks the local tank.
void RankingRow(Scene& s, Transform* list, int index) {
    Image* row = Picture(s, "Row" + std::to_string(index), list,
                         {{0.5f, 1}, {0.5f, 1}, {0, -64.0f * static_cast<float>(index)}, {620, 58}},
                         "pill", Color::FromHex(0xFFFFFF, 0.16f));
    row->SetEnabled(false);
    GameObject* info = Node(s, "Info", row->transform());
    Stretch(info);
    Picture(s, "Colour", info->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {40, 0}, {40, 40}}, "circle",
            Color::white());
    Picture(s, "Crown", info->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {88, 2}, {40, 34}}, "crown",
            kGold)
        ->SetEnabled(false);
    Label(s, "Name", info->transform(), {{0, 0.5f}, {0, 0.5f}, {116, 0}, {280, 62}}, "",
          {30, TextAnchor::MiddleLeft, Color::white(), true});
    Label(s, "Score", info->transform(), {{1, 0.5f}, {1, 0.5f}, {-24, 0}, {110, 62}}, "",
          {30, TextAnchor::MiddleRight, kGold, true});
    GameObject* coins = Node(s, "Coins", row->transform(), false);
    Place(coins, {{1, 0.5f}, {1, 0.5f}, {-140, 0}, {100, 50}});
    FillLabel(s, "CoinText", coins->transform(), "", {26, TextAnchor::MiddleRight, kGold, true});
}

}  // namespace

EndScreens BuildEndScreens(Scene& s, Transform* canvas) {
    EndScreens e;

    // Classic: the ranking of every tank; the offer continues the match for another minute.
    GameObject* classic = EndScreen(s, canvas, "EndPopup", "EndText", e.classicTitle);
    GameObject* list = Node(s, "LevelList", classic->transform());
    Place(list, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 90}, {620, 8 * 64}});
    for (int i = 0; i < 8; ++i)
        RankingRow(s, list->transform(), i);
    e.continueOffer = Offer(s, classic->transform(), "RespawnOffer", "+60 SECONDS");
    e.classicFail = FailText(s, classic->transform());
    NextButton(s, classic->transform());
    e.classic = classic;
    e.levelList = list->transform();

    // Survival: the place, the player's row (child 1 place, child 2 name) and the coins.
    GameObject* survival = EndScreen(s, canvas, "EndPopupSurvival", "Title", e.survivalTitle);
    Transform* sv = survival->transform();
    e.survivalPlace = Label(s, "Place", sv, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 270}, {660, 140}}, "",
                            {96, TextAnchor::MiddleCenter, Color::white(), true});
    GameObject* row = Node(s, "PlayerRow", sv);
    Place(row, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 110}, {560, 76}});
    Image* rowBack = row->AddComponent<Image>();
    rowBack->sprite = "pill";
    rowBack->color = Color::FromHex(0xFFFFFF, 0.16f);
    rowBack->raycastTarget = false;
    Picture(s, "Colour", row->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {40, 0}, {44, 44}}, "circle",
            Color::white());
    Label(s, "Place", row->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {104, 0}, {80, 70}}, "",
          {32, TextAnchor::MiddleCenter, Color::white(), true});
    Label(s, "Name", row->transform(), {{0, 0.5f}, {0, 0.5f}, {156, 0}, {380, 70}}, "",
          {32, TextAnchor::MiddleLeft, Color::white(), true});
    e.survivalCoins = Label(s, "Coins", sv, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {500, 90}}, "",
                            {60, TextAnchor::MiddleCenter, kGold});
    e.survivalOffer = Offer(s, sv, "DoubleOffer", "DOUBLE COINS");
    e.survivalFail = FailText(s, sv);
    NextButton(s, sv);
    e.survival = survival;
    e.survivalRow = row->transform();

    // Hardcore: the share of the city destroyed as a bar with its text under it, and the coins.
    GameObject* hardcore = EndScreen(s, canvas, "EndPopupHardcore", "Title", e.hardcoreTitle);
    Transform* hc = hardcore->transform();
    e.hardcoreCoins = Label(s, "Coins", hc, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {500, 90}}, "",
                            {60, TextAnchor::MiddleCenter, kGold});
    Picture(s, "ProgressTrack", hc, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 200}, {540, 56}}, "pill",
            Color::FromHex(0xFFFFFF, 0.18f));
    Image* bar = Picture(s, "ProgressBar", hc, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 200}, {540, 56}},
                         "pill", Color::FromHex(0xFF7043));
    bar->fillMethod = FillMethod::Horizontal;
    bar->SetFillAmount(0);
    Label(s, "Percent", bar->transform(), {{0.5f, 0}, {0.5f, 1}, {0, -12}, {540, 70}}, "", {44});
    e.hardcoreOffer = Offer(s, hc, "DoubleOffer", "DOUBLE COINS");
    e.hardcoreFail = FailText(s, hc);
    NextButton(s, hc);
    e.hardcore = hardcore;
    e.hardcoreBar = bar;
    return e;
}

}  // namespace vorx
