#pragma once
// The match interface: clock, step bar, scoreboard, kill counter and kill log, the leader
// announcement, the start countdown and its hint, the Hardcore progress bar, the off-screen
// indicators, the fire readiness button, the on-screen stick and the death panel, plus the
// pause control. Built hidden; the match start shows it.

#include <vector>

#include "engine/core/object.h"

namespace vorx {

class GameObject;
class Image;
class PlayerUser;
class RectTransform;
class Scene;
class Text;
class Transform;

/// What the match controller and the indicators are given of the HUD.
struct HudScreen {
    Ref<GameObject> root;
    Ref<Text> timerText;
    Ref<Text> fiveSecondsText;
    Ref<GameObject> countdown;  // timer_textanim
    Ref<GameObject> helperPanel;
    Ref<GameObject> scoreboard;
    std::vector<Ref<GameObject>> scoreRows;
    Ref<GameObject> killUi;
    Ref<Text> killLog;
    Ref<Text> announce;
    Ref<Transform> hardcoreBar;
    Ref<GameObject> indicatorPanel;
    std::vector<Ref<RectTransform>> indicators;
    Ref<GameObject> deadPopup;
};

/// Builds the HUD under `canvas` ("Canvas/HUD") and hands the local tank its widgets.
HudScreen BuildHudScreen(Scene& s, Transform* canvas, PlayerUser& tank);

}  // namespace vorx
