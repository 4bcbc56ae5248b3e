#pragma once
// Maintainer: the menu shell around matches, and the one component every other part can find
// (Instance). It owns the start menu's widgets (coins, mode, best result, name, vibration,
// settings panel), signs the player in and submits best results, answers low-memory and pause
// signals, and carries the scene values tanks, missiles and bots read, the vibration entry point
// and the loading-popup switch.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace vorx {

class CameraFollow;
class GameObject;
class Image;
class InputField;
class ManagerAds;
class RectTransform;
class Text;

class Maintainer : public Component {
public:
    // --- Shared scene values (read by tanks, missiles and bots) -------------------------------
    /// Templates of the normal and the area missile.
    Prefab missileObject;
    Prefab upgradedMissileObject;
    /// Scale added to a tank at each growth step.
    Vec3 scaleUpAmount;
    /// Scale of the local tank at death and of a bot at respawn.
    Vec3 scaleDefault = Vec3::one();
    /// Offset of the local tank's building strength bar from the building.
    Vec3 buildingBarOffset;
    /// Growth of a bot's building-search radius per step (world units).
    float overlapRadiusIncremental = 5;
    /// Growth steps of a bot's building search before its level limit is dropped.
    int maxRadiusEnlargeCount = 10;
    /// Delay between a level-up and its growth step, in seconds.
    float scaleUpDelayMS = 0.5f;
    /// Layers bots search for buildings.
    int npcLayerMask = 0;

    // --- Menu widgets (scene values) -------------------------------------------------------
    bool editorSuspendOnFocus = false;
    Ref<Image> vibrationImage;
    /// Dimmed colour of disabled widgets and of a switch that is off.
    Color halfOpacityColor = {1, 1, 1, 0.5f};
    /// Raised when sign-in (or the temporary account) completes.
    std::vector<std::function<void()>> invokerLoggedInButton;
    Ref<Text> coin;
    Ref<Text> gameModeText;
    Ref<Text> bestScore;
    Ref<InputField> inputUsername;
    Ref<GameObject> loadingPopup;
    Ref<RectTransform> settingsRect;
    Ref<Image> gameModeImage;
    std::vector<std::string> gameModeSprites;
    std::vector<std::string> gameModeTexts;
    std::vector<Color> gameModeColors;

    /// The menu shell of the loaded scene; null before creation and after destruction.
    static inline Ref<Maintainer> Instance;
    Ref<CameraFollow> cameraFollow;
    Ref<ManagerAds> managerAds;

    // --- Lifecycle ---------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // --- Shared slice ------------------------------------------------------------------------
    /// One short vibration (100 ms) when the device has a vibrator and the switch is on.
    void Vibrate();
    /// Shows or hides the loading popup (nothing when the scene has none).
    void Loading(bool willOpen);

    // --- Menu --------------------------------------------------------------------------------
    /// Fills every menu widget from the profile and hides the loading popup.
    void SetElements();
    void SetGameMode(int i);
    void UpdateGameMode();
    void UpdateTextCoin();
    void UpdateTextScore();
    void UpdateTextUsername();
    void UpdateSwitchVibration();
    /// The name field's end of editing: stores the trimmed name in lower case.
    void OnUsernameInputEnd();
    /// Slides the settings panel in or out.
    void SettingsPanel();
    void SwitchVibrate();
    void SetTimeScale(float i);
    void QuitGame();
    /// The operating system's low-memory signal.
    static void OnLowMemory();
    bool isSettingsPanelOpenNow() const { return isSettingsPanelOpen; }

    /// Ordinal of a place given as decimal digits: "1" -> "1st", "12" -> "12th", "0" -> "NONE".
    static std::string PlaceStringifier(std::string_view number);

    // --- Sign-in and leaderboards -----------------------------------------------------------
    /// Starts the sign-in flow (once, before the first frame).
    void Init();
    void SignIn();
    void SignOut();
    void UpdateLoginState(bool isSignedIn);
    void ContinueAsTempAcc();
    void LoggedIn();
    /// Shows the current mode's leaderboard, signing in first when needed.
    void OpenLeaderboard();
    /// Submits `value` to the current mode's leaderboard when signed in.
    void UpdateScoreboard(int64_t value);

    // --- Connectivity check ------------------------------------------------------------------
    /// Routine: one GET of the first connectivity-check address; calls `action` once, with true
    /// when it answered without error. Runs on real time (also while game time is stopped).
    Routine CheckInternetConnection(std::function<void(bool)> action);

    bool isVibrationSupported() const { return isVibrationSupporting; }
    bool isVibrationOn() const { return isVibrationON; }

private:
    static constexpr const char* logTag = "Maintainer";
    bool isSettingsPanelOpen = false;
    bool isVibrationSupporting = false;
    bool isVibrationON = false;
    int m_lowMemoryToken = 0;
};

}  // namespace vorx
