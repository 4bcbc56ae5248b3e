/*
 * Runs the menu from the profile values in Global: the Update methods copy them into the widgets,
 * and the input handlers write them back. Sign-in goes from Init through SignIn to
 * UpdateLoginState, and both success and failure end in LoggedIn, which refills the menu and calls
 * the listeners. Refreshing the best result also submits it, so changing what UpdateTextScore
 * reads changes the leaderboard too. Widgets are optional and checked before use.
 */
#include "game/frontend/maintainer.h"

#include "engine/core/application.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/io/device.h"
#include "engine/io/web_request.h"
#include "engine/tween/tweens.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/match/global.h"
#include "game/presentation/sound_cues.h"
#include "game/storage/secured_prefs.h"
#include "game/storage/util_script.h"
#include "sdk/games/games_service.h"

namespace vorx {

// --- Lifecycle ----------------------------------------------------------------------------------

void Maintainer::Awake() {
    Instance = this;
    Application::targetFrameRate = 60;
    Application::runInBackground = true;
    Screen::neverSleep = true;
    isVibrationSupporting = Device::HasVibrator();
    GamesService::Initialize();
    // Without a stored username the widgets wait for LoggedIn to fill them.
    if (SecuredPrefs::HasKey("username")) SetElements();
}

void Maintainer::Start() {
    // The token is kept for OnDestroy; 0 means nothing is registered.
    m_lowMemoryToken = Application::AddLowMemoryListener(&Maintainer::OnLowMemory);
    sound::MenuMusic();
}

void Maintainer::OnDestroy() {
    if (m_lowMemoryToken) Application::RemoveLowMemoryListener(m_lowMemoryToken);
    m_lowMemoryToken = 0;
    // Another Maintainer may have taken over Instance in its own Awake, and its entry must survive
    // the destruction of this one.
    if (Instance.get() == this) Instance = nullptr;
}

void Maintainer::OnApplicationPause(bool paused) {
    UtilScript::Log(logTag, "AppPauseStateChanged: " + fmt::Bool(paused));
}

// --- Shared slice -----------------------------------------------------------------------------

void Maintainer::Vibrate() {
    if (isVibrationSupporting && isVibrationON) Device::Vibrate(100);
}

void Maintainer::Loading(bool willOpen) {
    if (loadingPopup) loadingPopup->SetActive(willOpen);
}

// --- Menu
// -----------------------------------------------------------------------------------------

void Maintainer::SetElements() {
    UpdateGameMode();
    UpdateTextCoin();
    UpdateTextScore();
    UpdateSwitchVibration();
    UpdateTextUsername();
    Loading(false);
}

void Maintainer::SetGameMode(int i) {
    Global::set_gameMode(i);
}

void Maintainer::UpdateGameMode() {
    int m = Global::gameMode();
    // A stored mode outside the three has no picture or name; the widgets keep what they show.
    if (m >= 0) {
        // Each list is checked against the index separately, so a list that is too short leaves
        // just its own part of the display unchanged.
        size_t i = static_cast<size_t>(m);
        if (gameModeImage && i < gameModeSprites.size()) gameModeImage->sprite = gameModeSprites[i];
        if (gameModeText && i < gameModeTexts.size()) gameModeText->text = gameModeTexts[i];
        if (gameModeText && i < gameModeColors.size()) gameModeText->color = gameModeColors[i];
    }
    // The best result depends on the mode, so it is refreshed with it, even for a mode that has no
    // picture.
    UpdateTextScore();
}

void Maintainer::UpdateTextCoin() {
    if (coin) coin->text = UtilScript::FormatAsDotted(Global::coin());
}

void Maintainer::UpdateTextScore() {
    float v = 0;
    std::string shown;
    // Mode 2 shows a percentage with two decimals, mode 0 an ordinal place, and other modes the
    // plain number.
    switch (Global::gameMode()) {
        case 2:
            v = Global::bestScoreHardcore();
            shown = "BEST\n%" + fmt::F2(v);
            break;
        case 0:
            v = static_cast<float>(Global::bestScoreSurvival());
            shown = "BEST\n" + PlaceStringifier(fmt::Float(v));
            break;
        default:
            v = static_cast<float>(Global::bestScore());
            shown = "BEST\n" + fmt::Float(v);
            break;
    }
    if (bestScore) bestScore->text = shown;
    // The submitted value is a whole number, with halves going to the even neighbour: 62.5 is
    // shown as 62.50 but sent as 62, and 63.5 is sent as 64.
    UpdateScoreboard(static_cast<int64_t>(fmt::RoundHalfEven(v)));
}

void Maintainer::UpdateTextUsername() {
    if (inputUsername) inputUsername->text = Global::username();
}

void Maintainer::UpdateSwitchVibration() {
    // Only 1 counts as on. Vibrate reads the flag set here and not the profile, so a new profile
    // value takes effect once this method has run.
    if (Global::vibration() == 1) {
        if (vibrationImage) vibrationImage->color = Color::white();
        isVibrationON = true;
    } else {
        if (vibrationImage) vibrationImage->color = halfOpacityColor;
        isVibrationON = false;
    }
}

void Maintainer::OnUsernameInputEnd() {
    std::string name = inputUsername ? inputUsername->text : std::string();
    const char* ws = " \t\n\r\f\v";
    size_t first = name.find_first_not_of(ws);
    // For " Bob " the first kept index is 1 and the last is 3, so three characters are taken; a
    // name of blanks becomes empty.
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(ws) - first + 1);
    // A blank entry is not stored; the field goes back to the name in the profile.
    if (name.empty()) {
        UpdateTextUsername();
        return;
    }
    Global::set_username(fmt::ToLowerInvariant(name));
}

void Maintainer::SettingsPanel() {
    isSettingsPanelOpen = !isSettingsPanelOpen;
    if (settingsRect)
        Tweens::AnchorPosX(settingsRect.get(), isSettingsPanelOpen ? -381.0f : 0.0f, 0.3f);
}

void Maintainer::SwitchVibrate() {
    Global::set_vibration(Global::vibration() == 0 ? 1 : 0);
}

void Maintainer::SetTimeScale(float i) {
    Time::SetTimeScale(i);
}

void Maintainer::QuitGame() {
    UtilScript::QuitGame();
}

// Static, so the listener registered in Start needs no live component.
void Maintainer::OnLowMemory() {
    UtilScript::Log(logTag, "Low Memory Detected");
    UtilScript::ClearRAM();
    int target = Global::isLowMemoryDevice ? 0 : 1;
    if (QualitySettings::GetQualityLevel() != target) UtilScript::SetQualityLevel(target);
}

std::string Maintainer::PlaceStringifier(std::string_view number) {
    std::string s(number);
    auto n = fmt::ParseInt64(number);
    // Text that is not a number has no place.
    if (!n || s.empty()) return "NONE";
    // Tested before the last digit, so 12 gives "12th" and not "12nd".
    if (*n >= 11 && *n <= 19) return s + "th";
    switch (s.back()) {
        case '1':
            return s + "st";
        case '2':
            return s + "nd";
        case '3':
            return s + "rd";
        case '0':
            // A lone 0 means no place yet, while 10 or 20 takes "th".
            return *n < 10 ? "NONE" : s + "th";
        default:
            return s + "th";
    }
}

// --- Sign-in and leaderboards -----------------------------------------------------------------

void Maintainer::Init() {
    if (GamesService::IsAuthenticated()) {
        UtilScript::Log(logTag, "User is already signed in");
        UpdateLoginState(true);
        return;
    }
    SignIn();
}

void Maintainer::SignIn() {
    UtilScript::Log(logTag, "Signing In");
    // A temporary account skips the games service and goes straight to the logged-in state.
    if (Global::isTempAcc() != 0) {
        ContinueAsTempAcc();
        return;
    }
    // The answer may arrive after this component is destroyed; the Ref then tests false and the
    // callback does nothing.
    Ref<Maintainer> self = this;
    GamesService::Authenticate([self](bool success) {
        if (self) self->UpdateLoginState(success);
    });
}

void Maintainer::SignOut() {
    UtilScript::Log(logTag, "Signing Out");
    GamesService::SignOut();
}

void Maintainer::UpdateLoginState(bool isSignedIn) {
    UtilScript::Log(logTag, "Is Signed In?: " + fmt::Bool(isSignedIn));
    if (!isSignedIn) {
        ContinueAsTempAcc();
        return;
    }
    UtilScript::Log(logTag, "Social Player ID: " + GamesService::UserId());
    UtilScript::Log(logTag, "Social Player Username: " + GamesService::UserName());
    // The service's id and name are taken only while no id is stored, so a name the player typed
    // later survives the next sign-in.
    if (Global::socialUserID().empty()) {
        Global::set_socialUserID(GamesService::UserId());
        Global::set_username(fmt::ToUpperInvariant(GamesService::UserName()));
    }
    LoggedIn();
}

void Maintainer::ContinueAsTempAcc() {
    // A player who already has a name keeps it after a failed sign-in and is not marked temporary
    // here, so a later SignIn can still try the service.
    if (Global::username().empty()) {
        Global::set_username("username");
        Global::set_isTempAcc(1);
    }
    LoggedIn();
}

void Maintainer::LoggedIn() {
    // The widgets and the vibration flag are set before the listeners run, so listeners find the
    // menu filled.
    SetElements();
    for (auto& listener : invokerLoggedInButton)
        if (listener) listener();
}

void Maintainer::OpenLeaderboard() {
    if (GamesService::IsAuthenticated()) {
        GamesService::ShowLeaderboard(Global::leaderboardID());
        return;
    }
    Ref<Maintainer> self = this;
    GamesService::Authenticate([self](bool success) {
        if (!success || !self) return;
        Global::set_username(fmt::ToUpperInvariant(GamesService::UserName()));
        // The second call finds the player authenticated and shows the leaderboard; after a failed
        // sign-in nothing opens.
        self->OpenLeaderboard();
    });
}

void Maintainer::UpdateScoreboard(int64_t value) {
    if (!GamesService::IsAuthenticated()) return;
    // The callback captures just the value, so it can run after the component is gone.
    GamesService::ReportScore(value, Global::leaderboardID(), [value](bool success) {
        UtilScript::Log(logTag, "UpdateScoreboard with te following value: " + fmt::Int(value) +
                                    ", success?: " + fmt::Bool(success));
    });
}

// --- Connectivity check -------------------------------------------------------------------------

Routine Maintainer::CheckInternetConnection(std::function<void(bool)> action) {
    // The state lives in the routine's frame; a routine stopped early cancels its request.
    struct Check {
        uint64_t id = 0;
        bool done = false;
        bool ok = false;
        ~Check() {
            // The response callback writes into this object by reference, so a request still
            // running must be cancelled before the routine's frame goes away. An id of 0 means
            // there is nothing to cancel.
            if (!done && id) WebRequest::Cancel(id);
        }
    } check;
    WebRequestOptions options;
    options.connectTimeoutSeconds = 5;
    options.totalTimeoutSeconds = 8;
    options.maxBytes = 64 * 1024;
    check.id = WebRequest::Get(Global::netCheckURLs()[0], options, [&check](const WebResponse& r) {
        check.done = true;
        check.ok = r.ok();
    });
    // Waits one frame at a time until the callback sets done; a failed request ends the wait too,
    // with ok false.
    while (!check.done)
        co_await NextFrame{};
    if (action) action(check.ok);
}

}  // namespace vorx
