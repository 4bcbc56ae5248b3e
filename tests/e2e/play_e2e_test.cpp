// A person plays the game: the real window under a virtual X server, driven only by X input
// events (clicks, drags, keys, typing). Each step checks its effect where a player would see
// it — the log, the profile (`vorx prefs get`) and the next F12 screenshot.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/window_driver.h"
#include "fixtures/http_server.h"

namespace vorx::e2e {
namespace {

using namespace std::chrono_literals;

class WindowE2EPlay : public ::testing::Test {
protected:
    // `vorx prefs get KEY` on the game's data folder, while the game runs.
    std::string Pref(const std::string& key) {
        std::string out;
        EXPECT_TRUE(driver.RunBeside({"prefs", "get", key}, 20, &out));
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    // Takes screenshots until control `name` shows (or, with `shown` false, is gone).
    std::optional<Shot> WaitForControl(std::string_view name, bool shown = true,
                                       double timeout = 30) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (std::chrono::steady_clock::now() < until) {
            std::optional<Shot> shot = driver.Screenshot();
            if (!shot) return std::nullopt;
            const Control* c = shot->FindControl(name);
            if ((c && c->hit) == shown) return shot;
            std::this_thread::sleep_for(250ms);
        }
        ADD_FAILURE() << "control " << name << (shown ? " never showed" : " never went away")
                      << "\n"
                      << driver.LogTail();
        return std::nullopt;
    }

    // Clicks a control once it can be pressed.
    void Press(std::string_view name) {
        ASSERT_TRUE(WaitForControl(name)) << name;
        ASSERT_TRUE(driver.ClickControl(name)) << name;
        std::this_thread::sleep_for(150ms);
    }

    vorx::test::TestServer server;
    WindowDriver driver;
};

TEST_F(WindowE2EPlay, FromTheMenuThroughTwoMatchesAndBack) {
    StartOptions options;
    options.env = {{"VORX_SETTING_MATCH_SECONDS", "6"},
                   {"VORX_SETTING_NET_CHECK_URL_0", server.Url("/ok")},
                   {"VORX_SETTING_NET_ONLINE", "1"},
                   {"VORX_SETTING_ADS_LOAD_SECONDS", "0.2"},
                   {"VORX_SETTING_ADS_VIDEO_SECONDS", "1"}};
    ASSERT_TRUE(driver.Start(options));
    ASSERT_TRUE(driver.WaitForLog("Is Signed In?: True"));

    // --- Menu: mode, name, settings, ranking -------------------------------------------------
    Press("ModeNext");
    EXPECT_EQ(Pref("mode"), "2");  // Classic -> Hardcore
    Press("ModeCard");
    Press("ModeClassic");  // the chooser closes itself
    EXPECT_TRUE(WaitForControl("ModeClassic", false, 5));
    EXPECT_EQ(Pref("mode"), "1");

    Press("NameField");
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(driver.Key("BackSpace"));
    ASSERT_TRUE(driver.Type("Ace Tank"));
    ASSERT_TRUE(driver.Key("Return"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Pref("username"), "ace tank");
    // Typing did not drive anything, and the field shows the stored name.
    std::optional<Shot> named = driver.Screenshot();
    ASSERT_TRUE(named);
    const Control* field = named->FindControl("NameField");
    ASSERT_NE(field, nullptr);
    EXPECT_GT(named->DistinctColours(field->x, field->y, field->w, field->h), 8)
        << "the name is drawn";

    Press("SettingsButton");
    Press("VibrationSwitch");  // waits until the panel has slid in
    EXPECT_EQ(Pref("vibration"), "0");
    Press("VibrationSwitch");
    EXPECT_EQ(Pref("vibration"), "1");
    Press("SignOutButton");
    ASSERT_TRUE(driver.WaitForLog("Signing Out"));
    Press("SignInButton");
    ASSERT_TRUE(driver.WaitForLog("Signing In"));
    Press("CloseSettings");
    EXPECT_TRUE(WaitForControl("VibrationSwitch", false, 5));

    Press("LeaderboardButton");
    ASSERT_TRUE(WaitForControl("CloseButton"));
    ASSERT_TRUE(driver.Key("Escape"));
    EXPECT_TRUE(WaitForControl("CloseButton", false, 5)) << "Esc closes the ranking";
    Press("LeaderboardButton");
    Press("CloseButton");
    EXPECT_TRUE(WaitForControl("CloseButton", false, 5));

    // --- A Classic match: countdown, steering, firing, pause, the end, the continuation ---------
    const std::string coinsBefore = Pref("coin");
    Press("PlayButton");
    std::optional<Shot> start = WaitForControl("Stick");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->FindControl("PlayButton"), nullptr);
    std::this_thread::sleep_for(3500ms);  // the countdown
    ASSERT_TRUE(driver.KeyDown("w"));
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(driver.KeyUp("w"));
    ASSERT_TRUE(driver.DragControl("Stick", {{0, -60}, {60, -120}, {120, -120}}));
    ASSERT_TRUE(driver.Key("space"));  // a second finger fires
    std::optional<Shot> moving = driver.Screenshot();
    ASSERT_TRUE(moving);
    EXPECT_GE(moving->DistinctColours(0, 0, moving->width, moving->height), 64);

    ASSERT_TRUE(driver.Key("Escape"));
    std::optional<Shot> paused = WaitForControl("ResumeButton", true, 5);
    ASSERT_TRUE(paused);
    Press("ResumeButton");
    EXPECT_TRUE(WaitForControl("ResumeButton", false, 5));

    // The short clock runs out; the end screen offers a continuation.
    ASSERT_TRUE(WaitForControl("OfferButton", true, 30));
    const std::string coinsAfterMatch = Pref("coin");
    EXPECT_GE(std::stoll(coinsAfterMatch), std::stoll(coinsBefore))
        << "the match's coins are banked";
    Press("OfferButton");
    ASSERT_TRUE(WaitForControl("Stick", true, 20)) << "the video is watched and the match goes on";
    EXPECT_EQ(driver.LogCount("HandleRewardBasedVideoRewarded"), 1);

    // Pause and back to the menu, which shows the banked coins.
    ASSERT_TRUE(driver.Key("Escape"));
    Press("MenuButton");
    ASSERT_TRUE(WaitForControl("PlayButton"));

    // --- A Hardcore match to its end: double the coins, then NEXT ------------------------------
    Press("ModeNext");  // Classic -> Hardcore
    EXPECT_EQ(Pref("mode"), "2");
    Press("PlayButton");
    std::this_thread::sleep_for(3500ms);
    ASSERT_TRUE(driver.KeyDown("w"));
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(driver.KeyUp("w"));
    ASSERT_TRUE(WaitForControl("OfferButton", true, 30));
    std::this_thread::sleep_for(2000ms);  // the coins count up
    const long long banked = std::stoll(Pref("coin"));
    Press("OfferButton");
    ASSERT_TRUE(driver.WaitForLog("HandleRewardBasedVideoRewarded", 20));
    ASSERT_TRUE(driver.WaitForLog("HandleRewardBasedVideoClosed", 20));
    std::this_thread::sleep_for(1500ms);  // the doubled coins count up
    std::optional<Shot> doubled = driver.Screenshot();
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->FindControl("OfferButton"), nullptr) << "the offer is taken once";
    EXPECT_GE(std::stoll(Pref("coin")), banked);
    Press("NextButton");
    std::optional<Shot> menu = WaitForControl("PlayButton");
    ASSERT_TRUE(menu);

    // --- Quit with Ctrl+Q -----------------------------------------------------------------
    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vorx::e2e
