#pragma once
// LevelManager: the match controller. Takes a match from the start control through the start
// countdown and the clock to the mode's end screen, banks the coins and reloads the scene for
// the next match. Exactly one lives in the game scene; it publishes itself as Instance.

#include <array>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "game/match/game_mode.h"

namespace vorx {

class Animation;
class GameObject;
class Image;
class Maintainer;
class PlayerBase;
class Text;
class Transform;

class LevelManager : public Component {
public:
    using GameMode = vorx::GameMode;

    LevelManager();

    /// The match controller of the loaded scene.
    static inline Ref<LevelManager> Instance;

    // --- Scene values (placed by the scene builder) -------------------------------------
    Ref<Component> botIndicator;
    Ref<Maintainer> maintainer;
    Ref<Component> cameraScript;
    Ref<PlayerBase> playerLocal;
    Ref<PlayerBase> latestKing;
    std::vector<Ref<GameObject>> openingObjects;
    std::vector<Ref<GameObject>> closingObjects;
    std::vector<Ref<GameObject>> respawnPanels;
    std::vector<Ref<GameObject>> coinDoublePanelsHardcore;
    std::vector<Ref<GameObject>> coinDoublePanelsSurvival;
    Ref<GameObject> endPopup;
    Ref<GameObject> endPopupHardcore;
    Ref<GameObject> endPopupSurvival;
    /// Start-countdown display; the text of its first child's first child shows the count.
    Ref<GameObject> timer_textanim;
    /// Template from which bot tanks are created.
    Prefab _tank;
    Ref<GameObject> helperPanel;
    Ref<GameObject> vehicles;
    Ref<GameObject> deadPopup;
    std::vector<Ref<Transform>> pools;
    Ref<Transform> levelList;
    Ref<Transform> scoreboardPanel;
    Ref<Transform> endPopupSurvivalScoreboard;
    Ref<Transform> spawnPosition;
    Ref<Transform> powerUps;
    Ref<Transform> players;
    Ref<Transform> killUI;
    Ref<Transform> hardcoreProgressBar;
    std::vector<Ref<GameObject>> scoreboardList;
    /// Every tank of the match; the scene supplies the local tank as the only entry.
    std::vector<Ref<PlayerBase>> playerList;
    int startdown = 3;
    int countdown = 120;
    int collectedCoin = 0;
    std::array<int, 4> poolIndexes = {-1, -1, -1, -1};
    int totalCollectedCoin = 0;
    float totalDestructed = 0;
    float destructedPercentage = 0;
    std::string localPlayerObjectName;
    bool gameEnd = false;
    /// The start countdown has not finished: tanks cannot fire.
    bool isGameStarting = true;
    Ref<Text> rewardedVideoFailText;
    Ref<Text> rewardedVideoFailSurvivalText;
    Ref<Text> rewardedVideoFailHardcoreText;
    Ref<Text> endPopupHardcoreCoinText;
    Ref<Text> endPopupHardcoreTitleText;
    Ref<Text> endPopupSurvivalCoinText;
    Ref<Text> endPopupSurvivalTitleText;
    Ref<Text> endPopupSurvivalPlaceText;
    Ref<Text> killLogText;
    Ref<Text> announceText;
    Ref<Text> endText;
    Ref<Text> timerText;
    Ref<Text> fiveSecondsText;
    Ref<Image> endPopupHardcoreProgressBar;
    Ref<Image> hardcoreProgressBarImage;
    std::vector<Color> playerColors;
    GameMode gameMode = GameMode::Classic;

    // --- Lifecycle ------------------------------------------------------------------------
    void Awake() override;
    void OnDestroy() override;

    // --- Match ----------------------------------------------------------------------------
    /// Starts a match (the menu's play control).
    void GameStart();
    /// Sets the mode when 0 <= value <= 2.
    void SetGameMode(int value);
    void StartTimerStartdown();
    Routine TimerStartdown();
    Routine Timer();
    static std::string AddZeroToSeconds(int seconds);
    void OpenUserScript();
    void CloseUserScript();
    void HelperOn();
    void HelperOff();
    /// Counts the living tanks after a death; one left ends the match.
    void CheckGameEndForSurvival();
    /// Ends the match once: stops game time, shows the mode's end screen, stores best results
    /// and banks the coins.
    void GameEnd(bool isFromDestructed);
    /// Reloads the scene for a new match.
    void NextGame();

    // --- Spawning and effect pools -----------------------------------------------------------
    /// Places the local tank and creates the mode's bots on distinct spawn points.
    void SpawnPlayers();
    /// Schedules every pickup's first appearance 3 to 9 s of game time from now.
    void StartPowerUps();
    /// The next effect object of kind `type` (0..3), handed out in a fixed cycle.
    GameObject* GetPooledObject(int type);
    /// Bots per mode.
    static int BotCount(GameMode mode);

    // --- Scoreboard, crown and kill log --------------------------------------------------
    void UpdateScoreboard();
    void AnnounceNewKing(const std::string& kingName, Color playerColor);
    void UpdateKillLog(const std::string& victimName);

    // --- Destruction progress ---------------------------------------------------------------
    /// Counts a destroyed building; the last one ends the match.
    void IncreaseTotalDestructed();
    float GetDestructedPercentage() const;
    void UpdateHardcoreProgress();
    // --- End-of-match rewards -------------------------------------------------------------
    /// Asks for a rewarded video (the end screens' offer controls).
    void RequestReward();
    /// Grants the reward: a Classic continuation, or the coins once more.
    void Reward();
    /// Shows the mode's failure message for 3 seconds of real time.
    void StartRewardedVideoFailSequence(bool noInternetConnection);
    /// Counts `label` up from totalCollectedCoin by targetVal over `duration` seconds.
    Routine CountUpToTarget(Ref<Text> label, int targetVal, float duration);
    /// Hides `failText` after 3 seconds of real time.
    Routine CloseNoInternetText(Ref<Text> failText);

private:
    Text* CountdownText() const;

    WaitForSecondsRealtime wait{1};
    WaitForSecondsRealtime m_failWait{3};
};

}  // namespace vorx
