#include "scene/game_scene.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/services/manager_ads.h"
#include "game/services/manager_remote_config.h"
#include "engine/ui/input_field.h"
#include "scene/arena_data.h"
#include "scene/city.h"
#include "scene/ui_layout.h"
#include "scene/tank_prefabs.h"
#include "game/control/variable_joystick.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/presentation/bot_indicator.h"
#include "game/presentation/camera_follow.h"
#include "game/presentation/camera_ray_control.h"
#include "game/presentation/target_follow.h"
#include "game/match/spawn_point_available.h"

namespace vorx {
namespace {

// A UI node: a RectTransform-carrying object under `parent`.
GameObject* Ui(Scene& s, std::string name, Transform* parent, bool active = true) {
    GameObject* go = s.CreateGameObject(std::move(name), parent);
    go->AddComponent<RectTransform>();
    go->SetActive(active);
    return go;
}

Text* Label(Scene& s, std::string name, Transform* parent, std::string text = {}) {
    GameObject* go = Ui(s, std::move(name), parent);
    Text* t = go->AddComponent<Text>();
    t->text = std::move(text);
    return t;
}

Image* Picture(Scene& s, std::string name, Transform* parent, bool active = true) {
    GameObject* go = Ui(s, std::move(name), parent, active);
    return go->AddComponent<Image>();
}

// One row of the Classic ranking: child 0 = {colour image, crown, name text, score text},
// child 1 = the coin slot with its text as child 0.
void RankingRow(Scene& s, Transform* list, int index) {
    GameObject* row = Ui(s, "Row" + std::to_string(index), list->transform());
    row->AddComponent<Image>()->SetEnabled(false);
    GameObject* info = Ui(s, "Info", row->transform());
    Picture(s, "Colour", info->transform());
    Ui(s, "Crown", info->transform());
    Label(s, "Name", info->transform());
    Label(s, "Score", info->transform());
    GameObject* coins = Ui(s, "Coins", row->transform(), false);
    Label(s, "CoinText", coins->transform());
}

}  // namespace

const ArenaData& GameScene::Arena() {
    // Read once per process: the file does not change while the game runs.
    static const ArenaData arena = [] {
        std::string error;
        std::optional<ArenaData> loaded = LoadArena(DefaultArenaPath(), &error);
        if (!loaded) {
            Debug::LogError("The arena could not be loaded (" + error +
                            "); playing on an empty ground. Regenerate data/arena.json with citygen.");
            return ArenaData{};
        }
        return *std::move(loaded);
    }();
    return arena;
}

void GameScene::Build(Scene& s) {
    Global::EnsureStarted();
    const ArenaData& arena = Arena();

    ConfigureTankLayers();
    BuildCity(s, arena);

    GameObject* shell = s.CreateGameObject("Maintainer");
    Maintainer* maintainer = shell->AddComponent<Maintainer>();
    m_maintainer = maintainer;
    s.CreateGameObject("ManagerRemoteConfig")->AddComponent<ManagerRemoteConfig>();
    maintainer->managerAds = s.CreateGameObject("ManagerAds")->AddComponent<ManagerAds>();

    ApplyMaintainerDef(*maintainer);

    // --- The world: containers in the child order the tanks and missiles look them up by --
    GameObject* world = s.CreateGameObject("World");
    GameObject* playersRoot = s.CreateGameObject("Players", world->transform());   // child 0
    GameObject* spawnRoot = s.CreateGameObject("SpawnPoints", world->transform());  // child 1
    GameObject* pickupsRoot = s.CreateGameObject("PowerUps", world->transform());   // child 2
    GameObject* poolsRoot = s.CreateGameObject("Pools", world->transform());        // child 3
    GameObject* worldUi = s.CreateGameObject("WorldUI", world->transform());        // child 4
    GameObject* vehicles = s.CreateGameObject("Vehicles", world->transform());
    vehicles->SetActive(false);

    // The local tank is the tanks' container's child 0; bots are created after it.
    PlayerUser* tank = BuildLocalTank(s, playersRoot->transform(), worldUi->transform());
    m_localTank = tank;

    // Camera rig: the camera trails the local tank; a see-through volume rides with the tank.
    GameObject* rig = s.CreateGameObject("CameraRig");
    rig->tag = "MainCamera";
    rig->transform()->SetPositionAndRotation(kMenuCameraPosition, Quat::Euler(Global::cameraDefRot));
    rig->AddComponent<Camera>();
    auto* follow = rig->AddComponent<CameraFollow>();
    follow->player = tank->gameObject();
    follow->SetEnabled(false);  // the match start enables it
    maintainer->cameraFollow = follow;
    tank->cameraMain = rig->transform();
    GameObject* volume = s.CreateGameObject("SeeThroughVolume");
    auto* pin = volume->AddComponent<TargetFollow>();
    pin->target = tank->transform();
    pin->offset = CameraRayControl::kSuggestedVolumeOffset;
    volume->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* volumeBox = volume->AddComponent<BoxCollider>();
    volumeBox->SetIsTrigger(true);
    volumeBox->SetSize(CameraRayControl::kSuggestedVolumeSize);
    volume->AddComponent<CameraRayControl>();

    for (size_t i = 0; i < arena.spawnPoints.size(); ++i) {
        GameObject* point = s.CreateGameObject("SpawnPoint" + std::to_string(i), spawnRoot->transform());
        point->transform()->SetPosition(arena.spawnPoints[i].position);
        point->transform()->SetEulerAngles({0, arena.spawnPoints[i].yaw, 0});
        point->AddComponent<SpawnPointAvailable>()->isAvailable = true;
        auto* trigger = point->AddComponent<SphereCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetRadius(kSpawnPointRadius);
    }
    for (const PickupDef& p : arena.pickups)
        BuildPickup(s, pickupsRoot->transform(), p.position, static_cast<PowerUpType>(p.type));
    std::vector<Ref<Transform>> pools = BuildEffectPools(s, poolsRoot->transform(), arena.pools);

    // --- Canvas: menu, HUD, end screens ----------------------------------------------------
    GameObject* canvasGo = Ui(s, "Canvas", nullptr);
    canvasGo->AddComponent<Canvas>();
    Transform* canvas = canvasGo->transform();

    GameObject* menu = Ui(s, "Menu", canvas);
    Transform* mt = menu->transform();
    Label(s, "Title", mt, "VORX.IO");
    Text* coinText = Label(s, "Coins", mt, "500");
    Image* modeImage = Picture(s, "ModePicture", mt);
    Text* modeText = Label(s, "ModeName", mt, "CLASSIC");
    Text* bestText = Label(s, "Best", mt, "BEST\n0");
    GameObject* nameGo = Ui(s, "NameField", mt);
    InputField* nameField = nameGo->AddComponent<InputField>();
    nameField->characterLimit = 22;
    Picture(s, "PlayButton", mt);
    Picture(s, "LeaderboardButton", mt);
    GameObject* settings = Ui(s, "SettingsPanel", mt);
    Image* vibrationIcon = Picture(s, "VibrationSwitch", settings->transform());
    Picture(s, "SignInButton", settings->transform());
    Picture(s, "SignOutButton", settings->transform());
    GameObject* loading = Ui(s, "LoadingPopup", canvas, false);
    Label(s, "LoadingText", loading->transform(), "LOADING...");
    m_menu = menu;

    maintainer->coin = coinText;
    maintainer->gameModeImage = modeImage;
    maintainer->gameModeText = modeText;
    maintainer->bestScore = bestText;
    maintainer->inputUsername = nameField;
    maintainer->vibrationImage = vibrationIcon;
    maintainer->settingsRect = settings->GetComponent<RectTransform>();
    maintainer->loadingPopup = loading;
    maintainer->gameModeSprites = {"mode_survival", "mode_classic", "mode_hardcore"};
    maintainer->gameModeTexts = {"SURVIVAL", "CLASSIC", "HARDCORE"};
    maintainer->gameModeColors = {Color::FromHex(0xFF5A5A), Color::FromHex(0x4FC3F7), Color::FromHex(0xFFB300)};
    Ref<Maintainer> shellRef = maintainer;
    nameField->onEndEdit.push_back([shellRef](const std::string&) {
        if (shellRef) shellRef->OnUsernameInputEnd();
    });

    GameObject* hud = Ui(s, "HUD", canvas, false);
    Transform* h = hud->transform();
    Text* timerText = Label(s, "TimerText", h, "02:00");
    Text* fiveSeconds = Label(s, "FiveSecondsText", h);
    fiveSeconds->gameObject()->AddComponent<Animation>();
    fiveSeconds->gameObject()->SetActive(false);
    // Start countdown: its first child's first child carries the count.
    GameObject* countdown = Ui(s, "TimerTextAnim", h);
    countdown->AddComponent<Animation>();
    GameObject* countdownInner = Ui(s, "Inner", countdown->transform());
    Label(s, "Count", countdownInner->transform(), "3");
    GameObject* helper = Ui(s, "HelperPanel", h, false);
    Label(s, "Hint", helper->transform(), "DRAG TO MOVE, TAP TO FIRE");
    GameObject* scoreboard = Ui(s, "Scoreboard", h);
    std::vector<Ref<GameObject>> scoreRows;
    // Rows: a tinted image whose child 0 holds the value, name and rank texts.
    for (int i = 0; i < 3; ++i) {
        GameObject* row = Ui(s, "ScoreRow" + std::to_string(i), scoreboard->transform());
        row->AddComponent<Image>();
        GameObject* texts = Ui(s, "Texts", row->transform());
        Label(s, "Value", texts->transform());
        Label(s, "Name", texts->transform());
        Label(s, "Rank", texts->transform());
        scoreRows.push_back(row);
    }
    GameObject* killUi = Ui(s, "KillUI", h);
    killUi->AddComponent<Canvas>();
    Text* killLog = Label(s, "KillLog", killUi->transform());
    Text* announce = Label(s, "Announce", killUi->transform());
    announce->gameObject()->AddComponent<CanvasGroup>()->alpha = 0;
    // Hardcore progress: the parent is shown in Hardcore; child 2 shows the best result.
    GameObject* hardcoreGroup = Ui(s, "HardcoreProgress", h, false);
    GameObject* hardcoreBar = Ui(s, "Bar", hardcoreGroup->transform());
    hardcoreBar->AddComponent<Image>();
    hardcoreBar->GetComponent<Image>()->fillMethod = FillMethod::Horizontal;
    hardcoreBar->GetComponent<Image>()->SetFillAmount(0);
    Label(s, "Current", hardcoreBar->transform(), "%0.00");  // child 0: this match
    Picture(s, "Frame", hardcoreBar->transform());            // child 1
    Label(s, "Best", hardcoreBar->transform());               // child 2: the stored best
    // Off-screen indicators: a full-screen panel with one arrow per possible bot.
    GameObject* indicatorPanel = Ui(s, "Indicators", h, false);
    auto* panelRect = indicatorPanel->GetComponent<RectTransform>();
    panelRect->anchorMin = {0, 0};
    panelRect->anchorMax = {1, 1};
    panelRect->sizeDelta = {0, 0};
    std::vector<Ref<RectTransform>> indicators;
    for (int i = 0; i < kIndicatorCount; ++i) {
        GameObject* arrow = Ui(s, "Indicator" + std::to_string(i), indicatorPanel->transform(), false);
        auto* rect = arrow->GetComponent<RectTransform>();
        rect->anchorMin = rect->anchorMax = {0, 0};
        rect->pivot = {0.5f, 0.5f};
        rect->sizeDelta = {kIndicatorSize, kIndicatorSize};
        Image* img = arrow->AddComponent<Image>();
        img->sprite = "arrow";
        img->raycastTarget = false;
        Label(s, "Label", arrow->transform());
        indicators.push_back(rect);
    }
    // Fire button: the normal image, the area-missile image and its time ring.
    Image* fireButton = Picture(s, "FireButton", h);
    fireButton->fillMethod = FillMethod::Radial360;
    Image* fireUpgraded = Picture(s, "FireButtonAoE", h, false);
    fireUpgraded->fillMethod = FillMethod::Radial360;
    Image* fireRing = Picture(s, "FireButtonAoERing", h, false);
    fireRing->fillMethod = FillMethod::Radial360;
    tank->fireUIDefault = fireButton;
    tank->fireUIUpgraded = fireUpgraded;
    tank->fireUIUpgradedTime = fireRing;
    Image* stepBar = Picture(s, "StepBar", h);
    stepBar->fillMethod = FillMethod::Horizontal;
    stepBar->SetFillAmount(0);
    tank->stepSlider = stepBar;
    tank->killText = Label(s, "KillCounter", h, "0");
    // The stick: a touch area with the ring (background) and its knob (handle).
    GameObject* stickArea = Ui(s, "Stick", h);
    auto* stickRect = stickArea->GetComponent<RectTransform>();
    stickRect->anchorMin = {0, 0};
    stickRect->anchorMax = {1, kStickAreaHeight};
    auto* stick = stickArea->AddComponent<VariableJoystick>();
    stickArea->AddComponent<Image>()->color = Color::clear();
    GameObject* ring = Ui(s, "Background", stickArea->transform());
    ring->GetComponent<RectTransform>()->sizeDelta = {kStickRingSize, kStickRingSize};
    ring->AddComponent<Image>()->sprite = "stick_ring";
    GameObject* knob = Ui(s, "Handle", ring->transform());
    knob->GetComponent<RectTransform>()->sizeDelta = {kStickKnobSize, kStickKnobSize};
    knob->AddComponent<Image>()->sprite = "stick_knob";
    stick->background = ring->GetComponent<RectTransform>();
    stick->handle = knob->GetComponent<RectTransform>();
    stick->playerUser = tank;
    tank->variableJoystick = stick;
    // Death panel with the respawn countdown.
    GameObject* deadPopup = Ui(s, "DeadPopup", h, false);
    tank->countdownPanel = deadPopup;
    tank->countDownText = Label(s, "RespawnText", deadPopup->transform());
    Image* countdownRing = Picture(s, "RespawnRing", deadPopup->transform());
    countdownRing->fillMethod = FillMethod::Radial360;
    tank->countDownImage = countdownRing;

    // Classic end screen.
    GameObject* endPopup = Ui(s, "EndPopup", canvas, false);
    Text* endText = Label(s, "EndText", endPopup->transform());
    GameObject* levelList = Ui(s, "LevelList", endPopup->transform());
    for (int i = 0; i < 8; ++i) RankingRow(s, levelList->transform(), i);
    GameObject* respawnPanel = Ui(s, "RespawnOffer", endPopup->transform());
    Text* failText = Label(s, "RewardedVideoFail", endPopup->transform());

    // Survival end screen: the scoreboard row holds the place (child 1) and name (child 2).
    GameObject* endSurvival = Ui(s, "EndPopupSurvival", canvas, false);
    Text* survivalTitle = Label(s, "Title", endSurvival->transform());
    Text* survivalPlace = Label(s, "Place", endSurvival->transform());
    Text* survivalCoins = Label(s, "Coins", endSurvival->transform());
    GameObject* survivalRow = Ui(s, "PlayerRow", endSurvival->transform());
    Picture(s, "Colour", survivalRow->transform());
    Label(s, "Place", survivalRow->transform());
    Label(s, "Name", survivalRow->transform());
    GameObject* survivalDouble = Ui(s, "DoubleOffer", endSurvival->transform());
    Text* survivalFail = Label(s, "RewardedVideoFail", endSurvival->transform());

    // Hardcore end screen: the bar carries a text below it.
    GameObject* endHardcore = Ui(s, "EndPopupHardcore", canvas, false);
    Text* hardcoreTitle = Label(s, "Title", endHardcore->transform());
    Text* hardcoreCoins = Label(s, "Coins", endHardcore->transform());
    Image* hardcoreEndBar = Picture(s, "ProgressBar", endHardcore->transform());
    Label(s, "Percent", hardcoreEndBar->transform());
    GameObject* hardcoreDouble = Ui(s, "DoubleOffer", endHardcore->transform());
    Text* hardcoreFail = Label(s, "RewardedVideoFail", endHardcore->transform());
    // The failure messages show only when an offer fails.
    for (Text* t : {failText, survivalFail, hardcoreFail}) t->gameObject()->SetActive(false);

    // --- The match controller ---------------------------------------------------------------
    GameObject* lmGo = s.CreateGameObject("LevelManager");
    LevelManager* lm = lmGo->AddComponent<LevelManager>();
    m_levelManager = lm;
    lm->maintainer = maintainer;
    lm->cameraScript = follow;
    // The indicators pair with the tanks when the match start enables them.
    auto* botIndicator = lmGo->AddComponent<BotIndicator>();
    botIndicator->SetEnabled(false);
    botIndicator->levelManager = lm;
    botIndicator->indicators = indicators;
    botIndicator->indicatorsPanel = indicatorPanel->transform();
    botIndicator->m_edgeBuffer = kIndicatorEdgeBuffer;
    lm->botIndicator = botIndicator;
    lm->playerLocal = tank;
    lm->openingObjects = {hud};
    lm->closingObjects = {menu};
    lm->respawnPanels = {respawnPanel};
    lm->coinDoublePanelsSurvival = {survivalDouble};
    lm->coinDoublePanelsHardcore = {hardcoreDouble};
    lm->endPopup = endPopup;
    lm->endPopupSurvival = endSurvival;
    lm->endPopupHardcore = endHardcore;
    lm->timer_textanim = countdown;
    lm->helperPanel = helper;
    lm->vehicles = vehicles;
    lm->deadPopup = deadPopup;
    lm->levelList = levelList->transform();
    lm->scoreboardPanel = scoreboard->transform();
    lm->endPopupSurvivalScoreboard = survivalRow->transform();
    lm->players = playersRoot->transform();
    lm->powerUps = pickupsRoot->transform();
    lm->pools = pools;
    lm->_tank = BotTankPrefab();
    lm->spawnPosition = spawnRoot->transform();
    lm->playerColors = arena.colors;
    lm->killUI = killUi->transform();
    lm->hardcoreProgressBar = hardcoreBar->transform();
    lm->scoreboardList = scoreRows;
    lm->playerList = {tank};
    lm->rewardedVideoFailText = failText;
    lm->rewardedVideoFailSurvivalText = survivalFail;
    lm->rewardedVideoFailHardcoreText = hardcoreFail;
    lm->endPopupHardcoreCoinText = hardcoreCoins;
    lm->endPopupHardcoreTitleText = hardcoreTitle;
    lm->endPopupSurvivalCoinText = survivalCoins;
    lm->endPopupSurvivalTitleText = survivalTitle;
    lm->endPopupSurvivalPlaceText = survivalPlace;
    lm->killLogText = killLog;
    lm->announceText = announce;
    lm->endText = endText;
    lm->timerText = timerText;
    lm->fiveSecondsText = fiveSeconds;
    lm->endPopupHardcoreProgressBar = hardcoreEndBar;

    // The look of the interface: anchors, sizes, colours and sprites.
    ApplyUiLayout(s);
}

}  // namespace vorx
