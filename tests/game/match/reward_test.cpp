// End-of-match rewards: the coin count-ups, the connectivity check, the rewarded video and what
// the reward does in each mode — on the real scene with the local video service.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/io/network.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"

namespace vorx::test {
namespace {

// Makes the reward path run without outside services: the connectivity check goes to a local
// server, reachability is forced on and the video lasts one second. The player starts with 500
// coins, on which the balances below are based.
class RewardTest : public GameFixture {
protected:
    void SetUp() override {
        // Settings are reset and filled before the base set-up so that the scene starts with the
        // local check address and the short video.
        Settings::Reset();
        Settings::Set("net.check_url.0", server.Url("/ok"));
        Settings::Set("ads.video_seconds", "1");
        Network::SetReachableForTesting(true);
        Global::set_username("tester");
        Global::set_socialUserID("local:test");
        Global::set_coin(500);
        GameFixture::SetUp();
        Run(0.1);
    }
    void TearDown() override {
        GameFixture::TearDown();
        // An empty optional removes the forced reachability, which would otherwise carry over to
        // later tests.
        Network::SetReachableForTesting(std::nullopt);
        Settings::Reset();
    }
    // The three seconds are the start countdown, so play has begun when this returns.
    void StartAndPlay(GameMode mode) {
        Global::set_gameMode(static_cast<int>(mode));
        lm().GameStart();
        Run(3.0);
    }
    // Runs frames until `done` holds or `seconds` pass (real-time work: requests, the video).
    template <class F>
    bool RunUntil(F done, double seconds) {
        // The limit is counted in frames of 0.02 s, so 10 seconds means about 500 frames. The real
        // time spent may differ, as it depends on how long the frames and sleeps take.
        for (int i = 0; i < static_cast<int>(seconds / 0.02) && !done(); ++i) {
            Run(0.02);
            if (!done()) std::this_thread::sleep_for(1ms);  // let the request thread answer
        }
        // Asked once more so that a condition met on the very last frame still counts.
        return done();
    }
    std::vector<PlayerBase*> Bots() {
        std::vector<PlayerBase*> bots;
        for (auto& t : lm().playerList)
            if (t && t != lm().playerLocal) bots.push_back(t.get());
        return bots;
    }

    // A member, so it is already listening when SetUp asks for its address and outlives TearDown.
    TestServer server;
};

// Three living bots put the player 4th for 900 coins, giving 1400. The reward adds the same 900
// again, giving 2300, while the label shows the match's own total and ends at 1800.
TEST_F(RewardTest, SurvivalPlaceFourCountsUpAndDoublesOnce) {
    StartAndPlay(GameMode::Survival);
    auto bots = Bots();
    for (size_t i = 3; i < bots.size(); ++i)
        bots[i]->isDeath = true;
    lm().GameEnd(false);
    Text* coins = lm().endPopupSurvivalCoinText.get();
    EXPECT_EQ(Global::coin(), 1400);
    Run(0.76);
    int mid = std::stoi(coins->text);
    EXPECT_GT(mid, 300);
    EXPECT_LT(mid, 600);  // about half way after half of 1.5 s
    Run(0.8);
    EXPECT_EQ(coins->text, "900");

    lm().RequestReward();
    EXPECT_TRUE(lm().maintainer->loadingPopup->activeSelf());
    // Waits for the balance because the check and the video finish in real time, at no fixed
    // frame.
    ASSERT_TRUE(RunUntil([&] { return Global::coin() == 2300; }, 10.0));
    // The offer is withdrawn after it has been granted, so it cannot be taken twice.
    EXPECT_FALSE(lm().coinDoublePanelsSurvival[0]->activeSelf());
    EXPECT_FALSE(lm().maintainer->loadingPopup->activeSelf());
    Run(0.5);
    EXPECT_EQ(coins->text, "900");  // the count-up pauses a second on what was shown
    Run(1.2);
    EXPECT_EQ(coins->text, "1800");
}

TEST_F(RewardTest, ClassicContinuationRestartsTheClockForAMinute) {
    StartAndPlay(GameMode::Classic);
    lm().collectedCoin = 40;
    lm().GameEnd(false);
    // Called directly, without the check or the video, to test the effect of the reward alone.
    lm().Reward();
    EXPECT_FALSE(lm().gameEnd);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(lm().endPopup->activeSelf());
    EXPECT_EQ(lm().timerText->text, "00:59");
    // The 40 coins were paid when the match ended. They move to the running total and the counter
    // restarts at 0, so the next end does not pay them again.
    EXPECT_EQ(lm().collectedCoin, 0);
    EXPECT_EQ(lm().totalCollectedCoin, 40);
    // The clock resumes at 00:59, and the match ends one second after it reaches 00:00: 60 seconds
    // altogether. The continuation is then offered again.
    Run(60.0);
    EXPECT_TRUE(lm().gameEnd);
    EXPECT_TRUE(lm().respawnPanels[0]->activeSelf());
}

// Covers the three places where a request can stop: no network, a check that gets no good answer,
// and a video that does not load. The first two share one message.
TEST_F(RewardTest, FailuresShowTheirMessageForThreeSeconds) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"offline", [] { Network::SetReachableForTesting(false); },
         "No internet connection!\nConnect and try again."},
        {"check fails", [this] { Settings::Set("net.check_url.0", server.Url("/missing")); },
         "No internet connection!\nConnect and try again."},
        {"video fails", [] { Settings::Set("ads.fail_load", "true"); },
         "Failed to load the rewarded video. \nTry again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine().LoadScene(0);
        Run(0.1);
        StartAndPlay(GameMode::Hardcore);
        lm().GameEnd(false);
        // Applied after the match has ended, so the failure affects just the request that follows.
        c.arrange();
        lm().RequestReward();
        Text* fail = lm().rewardedVideoFailHardcoreText.get();
        ASSERT_TRUE(RunUntil([&] { return fail->gameObject()->activeSelf(); }, 10.0));
        EXPECT_EQ(fail->text, c.message);
        EXPECT_FALSE(lm().maintainer->loadingPopup->activeSelf());
        // Slightly more than the 3 s for which the message is shown.
        Run(3.05);
        EXPECT_FALSE(fail->gameObject()->activeSelf());
        EXPECT_TRUE(lm().coinDoublePanelsHardcore[0]->activeSelf());  // the offer stays
        // Puts the working state back inside the loop so that the next case fails for its own
        // reason.
        Network::SetReachableForTesting(true);
        Settings::Set("net.check_url.0", server.Url("/ok"));
        Settings::Set("ads.fail_load", "false");
    }
}

TEST_F(RewardTest, VideoClosedBeforeItsRewardGrantsNothing) {
    Settings::Set("ads.close_early", "true");
    StartAndPlay(GameMode::Hardcore);
    lm().collectedCoin = 30;
    lm().GameEnd(false);
    // The 30 collected coins are paid by the end of the match itself; a granted reward would raise
    // the balance further.
    EXPECT_EQ(Global::coin(), 530);
    lm().RequestReward();
    // The check answers on real time; then the video plays and closes itself early.
    ASSERT_TRUE(RunUntil([&] { return !lm().maintainer->loadingPopup->activeSelf(); }, 10.0));
    // Longer than the one-second video, so a reward granted late would still show up in the
    // balance.
    Run(3.0);
    EXPECT_EQ(Global::coin(), 530);
    EXPECT_FALSE(lm().maintainer->loadingPopup->activeSelf());
    EXPECT_TRUE(lm().coinDoublePanelsHardcore[0]->activeSelf());
}

// Kills the tank through onDeath instead of setting flags. The continuation must bring it back at
// once, with no respawn wait left running. The pointer stays usable because a continuation keeps
// the scene.
TEST_F(RewardTest, ContinuationRespawnsALocalTankThatWasDeadAtTheEnd) {
    StartAndPlay(GameMode::Classic);
    PlayerBase* local = lm().playerLocal.get();
    local->onDeath();
    ASSERT_TRUE(local->isDeath);
    lm().GameEnd(false);
    EXPECT_TRUE(local->wasDeadOnGameEnd);
    lm().Reward();
    EXPECT_FALSE(local->wasDeadOnGameEnd);
    EXPECT_FALSE(local->isDeath);
    EXPECT_FALSE(local->respawnActive);
}

// With no coins collected there is nothing to count up, so the label keeps the scene's text, and
// doubling zero leaves the balance at 500.
TEST_F(RewardTest, HardcoreWithNothingDestroyedPaysNothing) {
    StartAndPlay(GameMode::Hardcore);
    lm().GameEnd(false);
    Text* coins = lm().endPopupHardcoreCoinText.get();
    std::string before = coins->text;
    Run(2.0);
    EXPECT_EQ(coins->text, before);  // nothing to count: the label is not written
    lm().Reward();
    EXPECT_EQ(Global::coin(), 500);
}

}  // namespace
}  // namespace vorx::test
