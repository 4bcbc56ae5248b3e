#include "scene/hud_screen.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/control/player_user.h"
#include "game/control/variable_joystick.h"
#include "game/frontend/pause_menu.h"
#include "game/presentation/indicator_safe_area.h"
#include "scene/scene_config.h"
#include "scene/screen_kit.h"

namespace vorx {

using namespace ui;

HudScreen BuildHudScreen(Scene& s, Transform* canvas, PlayerUser& tank) {
    HudScreen hud;
    GameObject* root = Node(s, "HUD", canvas, false);
    Stretch(root);
    hud.root = root;
    Transform* h = root->transform();

    // Clock (Classic, Hardcore) or tanks left (Survival), with the step bar under it.
    Image* timerPill =
        Picture(s, "TimerPill", h, {{0.5f, 1}, {0.5f, 1}, {0, -24}, {250, 74}}, "pill", kChip);
    hud.timerText = FillLabel(s, "TimerText", timerPill->transform(), "02:00",
                              {48, TextAnchor::MiddleCenter, Color::white(), true});
    hud.timerText->gameObject()->GetComponent<RectTransform>()->sizeDelta = {-28, -8};
    Image* stepBack = Picture(s, "StepBarBack", h, {{0.5f, 1}, {0.5f, 1}, {0, -108}, {250, 16}},
                              "pill", Color::FromHex(0xFFFFFF, 0.2f));
    Image* stepBar =
        Picture(s, "StepBar", stepBack->transform(), {}, "pill", Color::FromHex(0x7CF29A));
    Stretch(stepBar->gameObject());
    stepBar->fillMethod = FillMethod::Horizontal;
    stepBar->SetFillAmount(0);
    tank.stepSlider = stepBar;

    // The last five seconds, large, in the upper third (clear of the tank and the end lists).
    hud.fiveSecondsText =
        Label(s, "FiveSecondsText", h, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 330}, {520, 170}}, "",
              {130, TextAnchor::MiddleCenter, Color::FromHex(0xFF5252)});
    hud.fiveSecondsText->gameObject()->AddComponent<Animation>();
    hud.fiveSecondsText->gameObject()->SetActive(false);

    // Start countdown, above the tank so its name stays readable: first child's first child
    // carries the count.
    GameObject* countdown = Node(s, "TimerTextAnim", h);
    Place(countdown, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 330}, {360, 260}});
    countdown->AddComponent<Animation>();
    GameObject* inner = Node(s, "Inner", countdown->transform());
    Stretch(inner);
    FillLabel(s, "Count", inner->transform(), "3", {180, TextAnchor::MiddleCenter, Color::white()});
    hud.countdown = countdown;

    GameObject* helper = Node(s, "HelperPanel", h, false);
    Place(helper, {{0.5f, 0}, {0.5f, 0}, {0, 620}, {640, 80}});
    Image* helperBack = helper->AddComponent<Image>();
    helperBack->sprite = "pill";
    helperBack->color = kChip;
    helperBack->raycastTarget = false;
    FillLabel(s, "Hint", helper->transform(), "DRAG TO MOVE, TAP TO FIRE",
              {32, TextAnchor::MiddleCenter, Color::white(), true});
    hud.helperPanel = helper;

    // Scoreboard: rows are tinted pills whose child 0 holds the value, name and rank texts.
    GameObject* scoreboard = Node(s, "Scoreboard", h);
    Place(scoreboard, {{0, 1}, {0, 1}, {12, -120}, {250, 150}});
    for (int i = 0; i < 3; ++i) {
        Image* row = Picture(s, "ScoreRow" + std::to_string(i), scoreboard->transform(),
                             {{0, 1}, {0, 1}, {0, -static_cast<float>(i) * 46}, {250, 40}}, "pill",
                             Color::white());
        GameObject* texts = Node(s, "Texts", row->transform());
        Stretch(texts);
        Label(s, "Value", texts->transform(), {{1, 0.5f}, {1, 0.5f}, {-10, 0}, {64, 40}}, "",
              {21, TextAnchor::MiddleRight, Color::white(), true});
        Label(s, "Name", texts->transform(), {{0, 0.5f}, {0, 0.5f}, {60, 0}, {118, 40}}, "",
              {21, TextAnchor::MiddleLeft, Color::white(), true});
        Label(s, "Rank", texts->transform(), {{0, 0.5f}, {0, 0.5f}, {10, 0}, {46, 40}}, "",
              {21, TextAnchor::MiddleLeft, Color::white(), true});
        hud.scoreRows.push_back(row->gameObject());
    }
    hud.scoreboard = scoreboard;

    // Kill counter (top right) and the kill log with the leader announcement.
    Image* killPill =
        Picture(s, "KillPill", h, {{1, 1}, {1, 1}, {-16, -120}, {150, 64}}, "pill", kChip);
    tank.killText = FillLabel(s, "KillCounter", killPill->transform(), "0",
                              {40, TextAnchor::MiddleCenter, kWarn});
    GameObject* killUi = Node(s, "KillUI", h);
    Stretch(killUi);
    killUi->AddComponent<Canvas>();
    // The kill log and the announcement only fade in and out: nothing reads their looks.
    killUi->transform()->SetPresentationOnly(true);
    hud.killLog =
        Label(s, "KillLog", killUi->transform(), {{1, 1}, {1, 1}, {-16, -196}, {400, 160}}, "",
              {24, TextAnchor::UpperRight, Color::white(), true});
    hud.announce = Label(s, "Announce", killUi->transform(),
                         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 250}, {680, 110}}, "",
                         {60, TextAnchor::MiddleCenter, kGold, true});
    hud.announce->gameObject()->AddComponent<CanvasGroup>()->alpha = 0;
    hud.killUi = killUi;

    // Hardcore progress: the parent shows in Hardcore; child 0 this match, 2 the stored best.
    GameObject* hardcoreGroup = Node(s, "HardcoreProgress", h, false);
    Place(hardcoreGroup, {{0.5f, 1}, {0.5f, 1}, {0, -150}, {460, 40}});
    Stretch(
        Picture(s, "Track", hardcoreGroup->transform(), {}, "pill", Color::FromHex(0xFFFFFF, 0.18f))
            ->gameObject());
    Image* bar =
        Picture(s, "Bar", hardcoreGroup->transform(), {}, "pill", Color::FromHex(0xFF7043));
    Stretch(bar->gameObject());
    bar->fillMethod = FillMethod::Horizontal;
    bar->SetFillAmount(0);
    FillLabel(s, "Current", bar->transform(), "%0.00", {26});
    Node(s, "Frame", bar->transform());  // child 1: the track behind the bar frames it
    Label(s, "Best", bar->transform(), {{0.5f, 0}, {0.5f, 1}, {0, -6}, {460, 36}}, "",
          {24, TextAnchor::UpperCenter, kPale});
    hud.hardcoreBar = bar->transform();

    // Off-screen indicators: a full-screen panel with one arrow per possible bot.
    GameObject* indicatorPanel = Node(s, "Indicators", h, false);
    Stretch(indicatorPanel);
    for (int i = 0; i < kIndicatorCount; ++i) {
        GameObject* arrow =
            Node(s, "Indicator" + std::to_string(i), indicatorPanel->transform(), false);
        auto* rect = Place(arrow, {{0, 0}, {0.5f, 0.5f}, {}, {kIndicatorSize, kIndicatorSize}});
        Image* img = arrow->AddComponent<Image>();
        img->sprite = "arrow";
        img->raycastTarget = false;
        Label(s, "Label", arrow->transform(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -58}, {160, 52}}, "",
              {20, TextAnchor::MiddleCenter, Color::white(), true});
        hud.indicators.push_back(rect);
    }
    hud.indicatorPanel = indicatorPanel;

    // Fire readiness: the normal image, the area-missile image and its time ring. Firing itself
    // is a tap on the stick or a second finger (Space, right mouse button).
    auto fireButton = [&](const char* name, Color color) {
        Image* fire =
            Picture(s, name, h, {{1, 0}, {0.5f, 0.5f}, {-110, 120}, {132, 132}}, "circle", color);
        fire->fillMethod = FillMethod::Radial360;
        FillLabel(s, "Caption", fire->transform(), "FIRE", {30});
        return fire;
    };
    tank.fireUIDefault = fireButton("FireButton", Color::FromHex(0xFFB74D, 0.9f));
    tank.fireUIUpgraded = fireButton("FireButtonAoE", Color::FromHex(0xFF7043, 0.9f));
    Image* ring =
        Picture(s, "FireButtonAoERing", h, {{1, 0}, {0.5f, 0.5f}, {-110, 120}, {164, 164}}, "ring",
                Color::FromHex(0xFFE082));
    ring->fillMethod = FillMethod::Radial360;
    tank.fireUIUpgraded->gameObject()->SetActive(false);
    tank.fireUIUpgradedTime = ring;
    ring->gameObject()->SetActive(false);

    // The stick: the bottom of the screen is its touch area; the ring (background) and its knob.
    GameObject* stickArea = Node(s, "Stick", h);
    auto* stickRect = stickArea->GetComponent<RectTransform>();
    stickRect->anchorMin = {0, 0};
    stickRect->anchorMax = {1, kStickAreaHeight};
    stickRect->sizeDelta = {0, 0};
    auto* stick = stickArea->AddComponent<VariableJoystick>();
    stickArea->AddComponent<Image>()->color = Color::clear();
    Image* stickRing = Picture(s, "Background", stickArea->transform(),
                               {{0.5f, 0.5f}, {0.5f, 0.5f}, {}, {kStickRingSize, kStickRingSize}},
                               "stick_ring", Color::FromHex(0xFFFFFF, 0.45f));
    Image* knob = Picture(s, "Handle", stickRing->transform(),
                          {{0.5f, 0.5f}, {0.5f, 0.5f}, {}, {kStickKnobSize, kStickKnobSize}},
                          "stick_knob", Color::FromHex(0xFFFFFF, 0.8f));
    stick->background = stickRing->gameObject()->GetComponent<RectTransform>();
    stick->handle = knob->gameObject()->GetComponent<RectTransform>();
    stick->playerUser = &tank;
    tank.variableJoystick = stick;

    // Pause control (touch players have no Esc key).
    Button* pause =
        MakeButton(s, "PauseButton", h, {{0, 1}, {0.5f, 0.5f}, {56, -60}, {80, 80}},
                   {"circle", kChip, "", 30}, [] {
                       if (auto* menu = Engine::Current().scene().FindObjectOfType<PauseMenu>())
                           menu->Pause();
                   });
    // Keys and pads pause with Esc / Start; the arrows that steer never give it the focus.
    pause->navigable = false;
    for (int i = 0; i < 2; ++i)
        Picture(s, "Bar" + std::to_string(i), pause->transform(),
                {{0.5f, 0.5f}, {0.5f, 0.5f}, {-9.0f + 18 * i, 0}, {10, 34}}, "rect",
                Color::white());

    // The indicators keep clear of the edges and of the widgets a player reads during play.
    auto* safeArea = indicatorPanel->AddComponent<IndicatorSafeArea>();
    safeArea->indicators = hud.indicators;
    // (The band of clock, scoreboard and kill counter is the safe area's top margin.)
    for (const Image* widget :
         {pause->gameObject()->GetComponent<Image>(), tank.fireUIDefault.get(), ring})
        safeArea->keepOut.push_back(widget->gameObject()->GetComponent<RectTransform>());

    // Death panel with the respawn countdown.
    GameObject* dead = Node(s, "DeadPopup", h, false);
    Stretch(dead);
    Image* deadBack = dead->AddComponent<Image>();
    deadBack->sprite = "rect";
    deadBack->color = Color::FromHex(0x000000, 0.45f);
    deadBack->raycastTarget = false;
    tank.countdownPanel = dead;
    tank.countDownText = Label(s, "RespawnText", dead->transform(),
                               {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {300, 200}}, "", {130});
    Image* respawnRing = Picture(s, "RespawnRing", dead->transform(),
                                 {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {280, 280}}, "ring",
                                 Color::FromHex(0xFFFFFF, 0.9f));
    respawnRing->fillMethod = FillMethod::Radial360;
    tank.countDownImage = respawnRing;
    hud.deadPopup = dead;
    return hud;
}

}  // namespace vorx
