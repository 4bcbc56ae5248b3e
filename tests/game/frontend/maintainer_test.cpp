/*
 * Drives the menu shell of scene 0 and compares what it leaves in the stored globals, its widgets,
 * the games service and the log. One test calls the static place formatter alone; the others use a
 * fixture that resets process-wide state around a freshly loaded scene. A test typically changes a
 * global or calls a shell method, runs frames where the effect needs time, then reads the result
 * back. Settings that steer start-up have to be in place before the scene is reloaded, because
 * sign-in and the vibrator query happen then.
 */
#include "game/frontend/maintainer.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "engine/io/device.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "game/match/global.h"
#include "game/storage/secured_prefs.h"
#include "sdk/games/games_service.h"

namespace vorx::test {
namespace {

// The suffix follows the last digit, except that 11, 12 and 13 take "th": 21 gives 21st but 11
// gives 11th. Zero, empty text and text that is no number all give NONE.
TEST(MaintainerText, PlaceStringifier) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"1", "1st"}, Case{"2", "2nd"}, Case{"3", "3rd"}, Case{"4", "4th"},
                          Case{"10", "10th"}, Case{"11", "11th"}, Case{"12", "12th"},
                          Case{"13", "13th"}, Case{"21", "21st"}, Case{"22", "22nd"},
                          Case{"0", "NONE"}, Case{"", "NONE"}, Case{"x", "NONE"}})
        EXPECT_EQ(Maintainer::PlaceStringifier(c.in), c.out) << c.in;
}

// The menu shell on a fresh profile; sign-in succeeds unless a test says otherwise.
class MenuTest : public GameFixture {
protected:
    // The resets come before the base set-up so that the shell starts from default settings and a
    // signed-out service.
    void SetUp() override {
        Settings::Reset();
        GamesService::ResetForTesting();
        GameFixture::SetUp();
    }
    void TearDown() override {
        GameFixture::TearDown();
        Settings::Reset();
        GamesService::ResetForTesting();
        // A test installs a callback that captures its local variables by reference, so it must
        // not outlive that test.
        Device::ResetVibrator();
    }
    Maintainer& shell() { return *scene().maintainer(); }
    // Starts the shell anew. The 0.1 s covers the frame that sign-in needs to complete. Fetch the
    // shell through shell() again afterwards instead of keeping a reference across the call.
    void Reload() {
        engine().LoadScene(0);
        Run(0.1);
    }
};

TEST_F(MenuTest, FirstStartSignsInAndTakesTheAccountName) {
    EXPECT_TRUE(Global::username().empty());
    Run(0.1);  // Init runs before the first frame; the sign-in completes a frame later
    EXPECT_TRUE(GamesService::IsAuthenticated());
    EXPECT_EQ(Global::socialUserID(), GamesService::UserId());
    // The account name is stored in upper case, unlike a typed name, which is stored in lower
    // case.
    EXPECT_EQ(Global::username(), fmt::ToUpperInvariant(GamesService::UserName()));
    EXPECT_EQ(shell().inputUsername->text, Global::username());
    EXPECT_EQ(shell().coin->text, "500");
    // The current mode's best (Classic, 0) was submitted.
    auto scores = GamesService::Scores(Global::leaderboardID());
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].score, 0);
}

TEST_F(MenuTest, FailedSignInFallsBackToTheTemporaryAccount) {
    // Set before the reload, since sign-in is attempted while the scene starts.
    Settings::Set("games.sign_in_fails", "true");
    Reload();
    EXPECT_EQ(Global::username(), "username");
    EXPECT_EQ(Global::isTempAcc(), 1);
    EXPECT_EQ(shell().inputUsername->text, "username");

    // With a name already stored, a failed sign-in keeps it and is not a temporary account.
    TempDataDir other;
    // The name must be stored before the reload: the shell chooses between keeping it and falling
    // back to "username" during start-up.
    Global::set_username("tiger");
    Reload();
    EXPECT_EQ(Global::username(), "tiger");
    EXPECT_EQ(Global::isTempAcc(), 0);
}

// Hardcore shows a percentage with two decimals but submits a whole number, with halves going to
// the even neighbour: 45.5 submits 46 and 44.5 submits 44. Survival shows a place, with 0 meaning
// none yet.
TEST_F(MenuTest, BestScoreDisplayAndSubmission) {
    Run(0.1);
    struct Case {
        int mode;
        std::function<void()> store;
        const char* shown;
        int64_t submitted;
    };
    const Case cases[] = {
        {2, [] { Global::set_bestScoreHardcore(33.333336f); }, "BEST\n%33.33", 33},
        {2, [] { Global::set_bestScoreHardcore(45.5f); }, "BEST\n%45.50", 46},
        {2, [] { Global::set_bestScoreHardcore(44.5f); }, "BEST\n%44.50", 44},
        {0, [] { Global::set_bestScoreSurvival(0); }, "BEST\nNONE", 0},
        {0, [] { Global::set_bestScoreSurvival(3); }, "BEST\n3rd", 3},
        {1, [] { Global::set_bestScore(120); }, "BEST\n120", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The mode comes first, because the label and the leaderboard id both depend on the
        // current mode when the score is stored.
        Global::set_gameMode(c.mode);
        c.store();  // the setter refreshes the display, which submits
        Run(0.05);
        EXPECT_EQ(shell().bestScore->text, c.shown);
        auto scores = GamesService::Scores(Global::leaderboardID());
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(scores[0].score, c.submitted);
    }
}

TEST_F(MenuTest, NameEntryIsTrimmedAndLowerCased) {
    Run(0.1);
    shell().inputUsername->text = "  Tiger  ";
    shell().OnUsernameInputEnd();
    EXPECT_EQ(Global::username(), "tiger");
    EXPECT_EQ(shell().inputUsername->text, "tiger");
    // Blank input trims to nothing, so the stored name stays and is written back into the field.
    shell().inputUsername->text = "   ";
    shell().OnUsernameInputEnd();
    EXPECT_EQ(Global::username(), "tiger");
    EXPECT_EQ(shell().inputUsername->text, "tiger");
}

TEST_F(MenuTest, SettingsPanelAndVibrationSwitch) {
    Run(0.1);
    shell().SettingsPanel();
    // The second call comes before a frame has run, so it must reverse the opening at once and the
    // panel has to settle at its closed position, x = 0.
    shell().SettingsPanel();
    Run(0.5);
    EXPECT_FALSE(shell().isSettingsPanelOpenNow());
    EXPECT_FLOAT_EQ(shell().settingsRect->anchoredPosition.x, 0);
    shell().SettingsPanel();
    Run(0.5);
    // Fully open is x = -381; half a second is enough for the slide to finish.
    EXPECT_FLOAT_EQ(shell().settingsRect->anchoredPosition.x, -381);

    shell().SwitchVibrate();
    EXPECT_EQ(Global::vibration(), 0);
    EXPECT_EQ(shell().vibrationImage->color.a, shell().halfOpacityColor.a);
    EXPECT_FALSE(shell().isVibrationOn());
    shell().SwitchVibrate();
    EXPECT_EQ(Global::vibration(), 1);
    EXPECT_EQ(shell().vibrationImage->color.a, 1.0f);
}

TEST_F(MenuTest, VibratesOnlyWithAVibratorAndTheSwitchOn) {
    int calls = 0, lastMs = 0;
    shell().Vibrate();  // no vibrator on this desktop
    Device::SetVibrator([&](int ms) {
        ++calls;
        lastMs = ms;
    });
    Reload();  // the shell asks for a vibrator at creation
    shell().Vibrate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastMs, 100);
    Global::set_vibration(0);
    shell().Vibrate();
    // The count stays at 1, so switching vibration off takes effect without a reload.
    EXPECT_EQ(calls, 1);
}

TEST_F(MenuTest, LowMemoryLowersTheQualityOnce) {
    Run(0.1);
    Global::isLowMemoryDevice = false;
    // Level 2 leaves room for one step down to 1.
    QualitySettings::SetQualityLevel(2);
    LogCapture log;
    Application::RaiseLowMemory();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_TRUE(log.Contains("#Maintainer: Low Memory Detected"));
    log.Clear();
    Application::RaiseLowMemory();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    // Setting level 1 again would leave the level check passing, so the missing log line is what
    // shows that the second warning did nothing.
    EXPECT_FALSE(log.Contains("#UtilScript: Current Quality Level: 1, Setting to: 1"));
    // The quality level is process-wide, so it is put back for later tests.
    QualitySettings::SetQualityLevel(2);
}

TEST_F(MenuTest, LoadingPopupAndPauseLog) {
    shell().Loading(true);
    EXPECT_TRUE(shell().loadingPopup->activeSelf());
    shell().Loading(false);
    // A repeated hide must leave the popup hidden: the argument sets the state and does not toggle
    // it.
    shell().Loading(false);
    EXPECT_FALSE(shell().loadingPopup->activeSelf());
    LogCapture log;
    engine().SetApplicationPaused(true);
    EXPECT_TRUE(log.Contains("#Maintainer: AppPauseStateChanged: True"));
}

}  // namespace
}  // namespace vorx::test
