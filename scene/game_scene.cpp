#include "scene/game_scene.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/services/manager_remote_config.h"
#include "engine/ui/input_field.h"
#include "scene/arena_data.h"
#include "scene/city.h"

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

    BuildCity(s, arena);

    GameObject* shell = s.CreateGameObject("Maintainer");
    Maintainer* maintainer = shell->AddComponent<Maintainer>();
    m_maintainer = maintainer;
    s.CreateGameObject("ManagerRemoteConfig")->AddComponent<ManagerRemoteConfig>();

    // The local tank: idle until the countdown switches it on.
    GameObject* tankGo = s.CreateGameObject("PlayerUser");
    tankGo->tag = "Player";
    PlayerUser* tank = tankGo->AddComponent<PlayerUser>();
    tank->SetEnabled(false);
    m_localTank = tank;

    GameObject* vehicles = s.CreateGameObject("Vehicles");
    vehicles->SetActive(false);
    GameObject* playersRoot = s.CreateGameObject("Players");
    GameObject* spawnRoot = s.CreateGameObject("SpawnPoints");
    for (size_t i = 0; i < arena.spawnPoints.size(); ++i) {
        GameObject* point = s.CreateGameObject("SpawnPoint" + std::to_string(i), spawnRoot->transform());
        point->transform()->SetPosition(arena.spawnPoints[i].position);
        point->transform()->SetEulerAngles({0, arena.spawnPoints[i].yaw, 0});
    }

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
    for (int i = 0; i < 3; ++i) scoreRows.push_back(Ui(s, "ScoreRow" + std::to_string(i), scoreboard->transform()));
    GameObject* killUi = Ui(s, "KillUI", h);
    killUi->AddComponent<Canvas>();
    Text* killLog = Label(s, "KillLog", killUi->transform());
    Text* announce = Label(s, "Announce", killUi->transform());
    // Hardcore progress: the parent is shown in Hardcore; child 2 shows the best result.
    GameObject* hardcoreGroup = Ui(s, "HardcoreProgress", h, false);
    GameObject* hardcoreBar = Ui(s, "Bar", hardcoreGroup->transform());
    hardcoreBar->AddComponent<Image>();
    Picture(s, "Fill", hardcoreBar->transform());
    Label(s, "Current", hardcoreBar->transform());
    Label(s, "Best", hardcoreBar->transform());
    Image* fireButton = Picture(s, "FireButton", h);
    tank->fireUIDefault = fireButton;
    GameObject* deadPopup = Ui(s, "DeadPopup", h, false);
    Label(s, "RespawnText", deadPopup->transform());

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

    // --- The match controller ---------------------------------------------------------------
    GameObject* lmGo = s.CreateGameObject("LevelManager");
    LevelManager* lm = lmGo->AddComponent<LevelManager>();
    m_levelManager = lm;
    lm->maintainer = maintainer;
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
}

}  // namespace vorx
