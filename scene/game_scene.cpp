/*
 * Assembles the whole game scene in code and wires its parts together. Build() runs on every scene
 * load and goes from the city and the services to the world, then the interface, and last the
 * match controller, which is handed references to what the earlier steps made. Each step takes
 * handles returned by the ones before it, so the order matters. The arena layout is the one piece
 * kept between loads: it is read once per process and shared by Arena(), which reports a failure,
 * and ArenaError(), which only returns it.
 */
#include "scene/game_scene.h"

#include <algorithm>
#include <string>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/media/video_player.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/presentation/bot_indicator.h"
#include "game/presentation/camera_follow.h"
#include "game/services/manager_ads.h"
#include "game/services/manager_analytics.h"
#include "game/services/manager_cross_promote.h"
#include "game/services/manager_remote_config.h"
#include "scene/arena_data.h"
#include "scene/city.h"
#include "scene/cross_promote_panel.h"
#include "scene/end_screens.h"
#include "scene/hud_screen.h"
#include "scene/menu_screen.h"
#include "scene/overlays.h"
#include "scene/scene_config.h"
#include "scene/tank_prefabs.h"
#include "scene/world.h"
#include "sdk/remote/remote_settings.h"

namespace vorx {

namespace {

// The controls whose use is counted: starting a match (with its mode), opening the ranking and
// opening the promoted game.
void BindAnalyticsEvents(ManagerAnalytics& analytics, Transform* canvas) {
    // The listeners hold a Ref and test it on each click, so a press after the component is gone
    // logs nothing.
    Ref<ManagerAnalytics> a = &analytics;
    // Looks the button up by its path under the canvas, so renaming or moving one of these
    // controls in its builder trips the assertion. The check after it keeps a null button from
    // being used.
    auto bind = [canvas](std::string_view path, std::function<void()> log) {
        Transform* t = canvas->Find(path);
        Button* button = t ? t->gameObject()->GetComponent<Button>() : nullptr;
        VORX_ASSERT(button && "an analytics control is missing");
        if (button) button->onClick.AddListener(std::move(log));
    };
    bind("Menu/PlayButton", [a] {
        static constexpr const char* kModes[] = {"survival", "classic", "hardcore"};
        const int mode = Global::gameMode();
        // The mode is read at the click, not when the listener is bound. The names are indexed by
        // mode number, so 0 logs "survival" and 2 "hardcore"; an invalid number such as 7 falls
        // back to index 1, "classic".
        if (a) a->LogEvent("Game Start", "mode", kModes[IsValidGameMode(mode) ? mode : 1]);
    });
    bind("Menu/LeaderboardButton", [a] {
        if (a) a->LogEvent("Open Ranking");
    });
    bind("Menu/CrossPromotePanel/Video", [a] {
        if (a) a->LogEvent("Cross Promote Open");
    });
}

}  // namespace

namespace {

// On a failed load `arena` keeps its default state, so callers can use it without a null check and
// `error` alone tells the two cases apart.
struct LoadedArena {
    ArenaData arena;
    std::string error;  // empty when the file was read
};

// Read once per process: the file does not change while the game runs.
const LoadedArena& SharedArena() {
    // The initializer of a function-local static runs on the first call only, so a failed read is
    // remembered too and not retried on the next scene load.
    static const LoadedArena loaded = [] {
        LoadedArena l;
        if (std::optional<ArenaData> arena = LoadArena(DefaultArenaPath(), &l.error))
            l.arena = *std::move(arena);
        return l;
    }();
    return loaded;
}

}  // namespace

const ArenaData& GameScene::Arena() {
    const LoadedArena& loaded = SharedArena();
    // The static exists for its initializer: the lambda runs on the first call, so reloading the
    // scene does not log the same failure again.
    static const bool reported = [&] {
        if (!loaded.error.empty())
            Debug::LogError(
                "The arena could not be loaded (" + loaded.error +
                "); playing on an empty ground. Regenerate data/arena.json with citygen.");
        return true;
    }();
    (void)reported;
    return loaded.arena;
}

// Goes to SharedArena() rather than Arena(), so asking for the error first does not use up the one
// logged report.
const std::string& GameScene::ArenaError() {
    return SharedArena().error;
}

// The member handles are replaced on each load, so pointers taken from the accessors before a
// reload must be fetched again.
void GameScene::Build(Scene& s) {
    Global::EnsureStarted();
    const ArenaData& arena = Arena();

    ConfigureTankLayers();
    BuildCity(s, arena);

    // The menu shell and the services.
    GameObject* shellGo = s.CreateGameObject("Maintainer");
    Maintainer* shell = shellGo->AddComponent<Maintainer>();
    m_maintainer = shell;
    auto* remoteConfig =
        s.CreateGameObject("ManagerRemoteConfig")->AddComponent<ManagerRemoteConfig>();
    auto* crossPromote =
        s.CreateGameObject("ManagerCrossPromote")->AddComponent<ManagerCrossPromote>();
    // The promotion manager and the house text are set before the remote keys are bound, so a
    // value arriving through those bindings finds both in place.
    remoteConfig->crossPromote = crossPromote;
    remoteConfig->crossPromoteHardCode = HouseCrossPromoteText();
    // The remote-settings service assigns the two properties by their remote keys.
    Ref<ManagerRemoteConfig> rc = remoteConfig;
    // The binding is registered with a service that belongs to the runtime, not to this scene, so
    // the callback goes through a Ref and does nothing once the component is gone.
    remote::RemoteSettings::BindInt(rc, "rcAutoForward", [rc](int v) {
        if (ManagerRemoteConfig* c = rc.get()) c->set_rcAutoForward(v);
    });
    remote::RemoteSettings::BindString(rc, "rcCrossPromote", [rc](const std::string& v) {
        if (ManagerRemoteConfig* c = rc.get()) c->set_rcCrossPromote(v);
    });
    SeedHouseClips();
    shell->managerAds = s.CreateGameObject("ManagerAds")->AddComponent<ManagerAds>();
    auto* analytics = s.CreateGameObject("ManagerAnalytics")->AddComponent<ManagerAnalytics>();
    ApplyMaintainerDef(*shell);

    const WorldParts world = BuildWorld(s, arena);
    // The local tank has to exist before the interface: the HUD builder writes its widgets (step
    // bar, kill counter, fire images, stick, respawn countdown) straight into it.
    PlayerUser* tank = world.localTank.get();
    m_localTank = tank;
    shell->cameraFollow = world.cameraFollow;

    // The interface: one screen-space canvas with the menu, the HUD, the end screens and the
    // loading popup on top of them (drawn in that order).
    GameObject* canvasGo = s.CreateGameObject("Canvas");
    canvasGo->AddComponent<RectTransform>();
    canvasGo->AddComponent<Canvas>();
    Transform* canvas = canvasGo->transform();
    const MenuScreen menuScreen = BuildMenuScreen(s, canvas, *shell);
    GameObject* menu = menuScreen.root;
    // The manager receives the panel root and the player separately from the button, whose tap is
    // connected just below.
    crossPromote->openingPanels = {menuScreen.crossPromote.root};
    crossPromote->videoPlayer = menuScreen.crossPromote.player;
    Ref<ManagerCrossPromote> promoteRef = crossPromote;
    menuScreen.crossPromote.button->onClick.AddListener([promoteRef] {
        if (ManagerCrossPromote* p = promoteRef.get()) p->OpenCrossPromote();
    });
    m_menu = menu;
    const HudScreen hud = BuildHudScreen(s, canvas, *tank);
    const EndScreens end = BuildEndScreens(s, canvas);
    shell->loadingPopup = BuildLoadingPopup(s, canvas);

    // The match controller.
    GameObject* lmGo = s.CreateGameObject("LevelManager");
    LevelManager* lm = lmGo->AddComponent<LevelManager>();
    m_levelManager = lm;
    lm->maintainer = shell;
    lm->cameraScript = world.cameraFollow;
    // The indicators pair with the tanks when the match start enables them.
    auto* botIndicator = lmGo->AddComponent<BotIndicator>();
    botIndicator->SetEnabled(false);
    botIndicator->levelManager = lm;
    botIndicator->indicators = hud.indicators;
    botIndicator->indicatorsPanel = hud.indicatorPanel->transform();
    botIndicator->m_edgeBuffer = kIndicatorEdgeBuffer;
    lm->botIndicator = botIndicator;
    lm->playerLocal = tank;
    lm->openingObjects = {hud.root};
    lm->closingObjects = {menu};
    // The offers go into separate lists because they grant different things: Classic's adds 60
    // seconds to the match, while those of Survival and Hardcore double the coins.
    lm->respawnPanels = {end.continueOffer};
    lm->coinDoublePanelsSurvival = {end.survivalOffer};
    lm->coinDoublePanelsHardcore = {end.hardcoreOffer};
    lm->endPopup = end.classic;
    lm->endPopupSurvival = end.survival;
    lm->endPopupHardcore = end.hardcore;
    lm->timer_textanim = hud.countdown;
    lm->helperPanel = hud.helperPanel;
    lm->vehicles = world.vehicles;
    lm->deadPopup = hud.deadPopup;
    lm->levelList = end.levelList;
    lm->scoreboardPanel = hud.scoreboard->transform();
    // This row is laid out by child position, with the place text at child 1 and the name at child
    // 2. Adding a widget in front of them in the end screen builder would shift both.
    lm->endPopupSurvivalScoreboard = end.survivalRow;
    lm->players = world.players;
    lm->powerUps = world.pickups;
    lm->pools = world.pools;
    lm->_tank = BotTankPrefab();
    lm->spawnPosition = world.spawnPoints;
    lm->playerColors = arena.colors;
    lm->killUI = hud.killUi->transform();
    // The HUD bar is passed as a Transform because its children carry texts: child 0 is this match
    // and child 2 the stored best. The end screen's bar, assigned further down, is passed as an
    // Image.
    lm->hardcoreProgressBar = hud.hardcoreBar;
    lm->scoreboardList = hud.scoreRows;
    // The list starts with the local tank alone; the wider set from the world is in `players`.
    lm->playerList = {tank};
    lm->rewardedVideoFailText = end.classicFail;
    lm->rewardedVideoFailSurvivalText = end.survivalFail;
    lm->rewardedVideoFailHardcoreText = end.hardcoreFail;
    lm->endPopupHardcoreCoinText = end.hardcoreCoins;
    lm->endPopupHardcoreTitleText = end.hardcoreTitle;
    lm->endPopupSurvivalCoinText = end.survivalCoins;
    lm->endPopupSurvivalTitleText = end.survivalTitle;
    lm->endPopupSurvivalPlaceText = end.survivalPlace;
    lm->killLogText = hud.killLog;
    lm->announceText = hud.announce;
    lm->endText = end.classicTitle;
    lm->timerText = hud.timerText;
    lm->fiveSecondsText = hud.fiveSecondsText;
    lm->endPopupHardcoreProgressBar = end.hardcoreBar;
    // A shorter clock for tests and demos ("match.seconds"); the start text reads 01:59 only
    // for the full two minutes.
    lm->countdown = std::max(1, Settings::GetInt("match.seconds", lm->countdown));

    // Needs the HUD root and the menu's mode chooser, so it follows both builders.
    BuildPauseOverlay(s, hud.root.get(), menuScreen.modeChooser);
    // Runs after the menu is built because it finds its buttons by path; any earlier, the lookups
    // would fail.
    BindAnalyticsEvents(*analytics, canvas);
}

}  // namespace vorx
