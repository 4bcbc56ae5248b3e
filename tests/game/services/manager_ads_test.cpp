/*
 * Runs ManagerAds against the local ads service and follows a rewarded video from request to
 * reward. A request raises the loading popup and starts a load; once loaded, the video opens by
 * itself if the request asked for that. The reward event just sets isVideoWatched, and the closed
 * event then pays out through the LevelManager and clears the flags. Time moves on a manual clock,
 * so events come when a test steps the engine. The service and the video are shared statics, which
 * is why they are reset around every test.
 */
#include "game/services/manager_ads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "sdk/ads/ads_service.h"

namespace vorx::test {
namespace {

using ads::RewardedVideo;

// The three components the rewarded video involves, on a manual clock with the local ads
// service: a menu shell with its loading popup, a Survival match controller whose reward adds
// collectedCoin (10) to totalCollectedCoin once per grant, and ManagerAds on an object named
// "Services" (the tag of most of its lines).
class ManagerAdsTest : public ::testing::Test {
protected:
    // Resets come first, since the service, the settings and the signed-in user id are static and
    // would carry over from an earlier test. The objects ManagerAds works with are made before it,
    // and the final step runs its Start.
    void SetUp() override {
        Settings::Reset();
        ads::AdsService::Reset();
        video().ResetForTesting();
        Global::set_socialUserID("");

        Scene& s = engine.scene();
        popup = s.CreateGameObject("LoadingPopup");
        popup->SetActive(false);
        shell = s.CreateGameObject("Maintainer")->AddComponent<Maintainer>();
        shell->loadingPopup = popup;

        lm = s.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
        lm->gameMode = GameMode::Survival;
        lm->collectedCoin = 10;
        failText = s.CreateGameObject("FailText")->AddComponent<Text>();
        failText->gameObject()->SetActive(false);
        lm->rewardedVideoFailSurvivalText = failText;

        adsObject = s.CreateGameObject("Services");
        manager = adsObject->AddComponent<ManagerAds>();
        engine.Step(0.02);  // Start: the service is initialised and subscribed
    }
    // Runs while the engine and the components still exist, as members are destroyed after
    // TearDown.
    void TearDown() override {
        video().ResetForTesting();
        ads::AdsService::Reset();
        Settings::Reset();
    }

    static RewardedVideo& video() { return RewardedVideo::Instance(); }
    void Run(double seconds) {
        // Rounds to the nearest frame count, as a bare cast could lose a frame: 0.5 s gives 25
        // steps and 5 s gives 250.
        for (int i = 0, n = static_cast<int>(seconds / 0.02 + 0.5); i < n; ++i)
            engine.Step(0.02);
    }
    // Each grant adds 10, so 20 coins would show up as two rewards.
    int rewards() const { return lm->totalCollectedCoin / 10; }
    void ClickClose() {
        // Relies on the overlay's third child being the close button and on a video being shown,
        // as there is no overlay before that.
        video().overlay()->transform()->GetChild(2)->gameObject()->GetComponent<Button>()->Click();
    }
    static int Errors(const LogCapture& log, const std::string& text) {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.level == LogLevel::Error && l.text == text;
        return n;
    }

    TempDataDir data;
    Engine engine{std::make_unique<ManualClock>()};
    // Declared after the engine it refers to, so it is destroyed first.
    ads::AdsSystem adsSystem{engine};
    GameObject* popup = nullptr;
    Maintainer* shell = nullptr;
    LevelManager* lm = nullptr;
    Text* failText = nullptr;
    GameObject* adsObject = nullptr;
    ManagerAds* manager = nullptr;
};

TEST_F(ManagerAdsTest, StartInitialisesTheServiceAndSubscribesOnce) {
    EXPECT_TRUE(ads::AdsService::pauseOnBackground());
    EXPECT_EQ(ads::AdsService::appId(), ManagerAds::kDefaultAppId);
    EXPECT_EQ(manager->rewardBasedVideo, &video());
    EXPECT_EQ(manager->maintainer.get(), shell);
    EXPECT_EQ(video().OnAdLoaded.subscriberCount(), 1);
    EXPECT_EQ(video().OnAdLeavingApplication.subscriberCount(), 1);
    EXPECT_EQ(video().loadCount(), 0);  // nothing is loaded in advance

    ads::AdRequest r = manager->CreateAdRequest();
    std::vector<std::string> keywords(Global::adKeywords.begin(), Global::adKeywords.end());
    auto devices = Global::adTestDevices();
    EXPECT_EQ(r.keywords(), keywords);
    EXPECT_EQ(r.testDevices(), std::vector<std::string>(devices.begin(), devices.end()));
}

TEST_F(ManagerAdsTest, WatchedVideoGrantsTheRewardOnceWhenClosed) {
    LogCapture log;
    manager->RequestRewardBasedVideo(true);
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_TRUE(manager->autoOpenRewardedVideoWhenLoaded);
    EXPECT_EQ(video().lastAdUnitId(), ManagerAds::kDefaultRewardedUnitId);
    EXPECT_EQ(video().lastRequest().keywords().size(), Global::adKeywords.size());

    Run(0.5);  // loaded, and shown at once
    EXPECT_TRUE(log.Contains("#Services: HandleRewardBasedVideoLoaded event received"));
    EXPECT_EQ(video().state(), RewardedVideo::State::Showing);
    EXPECT_FALSE(popup->activeSelf());
    Run(0.02);
    EXPECT_TRUE(log.Contains("#Services: HandleRewardBasedVideoOpened event received"));
    EXPECT_TRUE(log.Contains("#Services: HandleRewardBasedVideoStarted event received"));

    // Long enough for the reward event; the video itself is still open, as ClickClose needs its
    // overlay.
    Run(5.0);
    EXPECT_TRUE(
        log.Contains("#ManagerAds: HandleRewardBasedVideoRewarded: Type: coins, Amount: 1"));
    EXPECT_TRUE(log.Contains("#ManagerAds: VideoWatched"));
    EXPECT_TRUE(manager->isVideoWatched);
    EXPECT_EQ(rewards(), 0);  // granted on the close, not on the reward event

    ClickClose();
    Run(0.02);
    EXPECT_EQ(Errors(log, "#Services: HandleRewardBasedVideoClosed event received"), 1);
    EXPECT_EQ(rewards(), 1);
    EXPECT_FALSE(manager->isVideoWatched);
    EXPECT_FALSE(manager->autoOpenRewardedVideoWhenLoaded);
    EXPECT_FALSE(popup->activeSelf());

    // A closed event after SendEnd, with no new request in between, grants nothing.
    manager->HandleRewardBasedVideoClosed(video(), {});
    // Leaves time for a late second grant to show.
    Run(2.0);
    EXPECT_EQ(rewards(), 1);
}

TEST_F(ManagerAdsTest, ClosedBeforeTheRewardGrantsNothing) {
    manager->RequestRewardBasedVideo(true);
    // Covers the load and at most the first second of playing, which is too short for the reward.
    Run(1.0);
    ClickClose();
    Run(0.02);
    EXPECT_EQ(video().state(), RewardedVideo::State::Idle);
    EXPECT_EQ(rewards(), 0);
    EXPECT_FALSE(popup->activeSelf());
    // Unlike after a watched video, the flag keeps its value here.
    EXPECT_TRUE(manager->autoOpenRewardedVideoWhenLoaded);
    EXPECT_FALSE(manager->isVideoWatched);
}

TEST_F(ManagerAdsTest, SecondRequestWhileLoadedShowsAtOnceWithoutANewLoad) {
    manager->RequestRewardBasedVideo(false);
    Run(0.5);
    EXPECT_TRUE(video().IsLoaded());  // loaded, not shown: the popup waits
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_EQ(video().loadCount(), 1);

    // No frame runs between this call and the checks, so the loaded video must be shown inside the
    // request itself.
    manager->RequestRewardBasedVideo(true);
    EXPECT_EQ(video().state(), RewardedVideo::State::Showing);
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_EQ(video().loadCount(), 1);
}

TEST_F(ManagerAdsTest, UserIdIsPassedOnlyWhenSignedIn) {
    Global::set_socialUserID("g-4711");
    manager->RequestRewardBasedVideo(true);
    EXPECT_EQ(video().userId(), "g-4711");
    Run(7.0);  // watched and closed

    // Signed out: the empty id is not passed, so the service keeps the one it had.
    Global::set_socialUserID("");
    manager->RequestRewardBasedVideo(true);
    EXPECT_EQ(video().userId(), "g-4711");
    // A new load shows that the first video really ended; had it still been loaded, the request
    // would have shown it at once.
    EXPECT_EQ(video().state(), RewardedVideo::State::Loading);
}

TEST_F(ManagerAdsTest, FailedLoadShowsTheLoadFailureMessage) {
    LogCapture log;
    // Makes the local service answer the load with an error. The message goes to the Survival text
    // because the fixture's match runs in that mode.
    Settings::Set("ads.fail_load", "true");
    manager->RequestRewardBasedVideo(true);
    Run(0.5);
    EXPECT_EQ(
        Errors(
            log,
            "#Services: HandleRewardBasedVideoFailedToLoad event received with message: No fill"),
        1);
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_TRUE(failText->gameObject()->activeSelf());
    EXPECT_EQ(failText->text, "Failed to load the rewarded video. \nTry again later.");
    EXPECT_TRUE(manager->autoOpenRewardedVideoWhenLoaded);
    EXPECT_EQ(rewards(), 0);
}

TEST_F(ManagerAdsTest, ShowWithNothingLoadedOnlyLogs) {
    manager->RequestRewardBasedVideo(false);  // popup up, load under way
    // Capturing starts after the request, so the single line counted below comes from
    // ShowRewardBasedVideo.
    LogCapture log;
    manager->ShowRewardBasedVideo();
    EXPECT_EQ(Errors(log, "#Services: Reward based video ad is not ready yet"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_EQ(video().overlay(), nullptr);
}

TEST_F(ManagerAdsTest, DestroyUnsubscribesEveryHandler) {
    Destroy(adsObject);
    // The step lets the destruction take effect before the handlers are counted.
    engine.Step(0.02);
    RewardedVideo& v = video();
    for (int n : {v.OnAdLoaded.subscriberCount(), v.OnAdFailedToLoad.subscriberCount(),
                  v.OnAdOpening.subscriberCount(), v.OnAdStarted.subscriberCount(),
                  v.OnAdRewarded.subscriberCount(), v.OnAdClosed.subscriberCount(),
                  v.OnAdLeavingApplication.subscriberCount()})
        EXPECT_EQ(n, 0);

    LogCapture log;
    // Drives the video directly through load, show and close. The LevelManager is still there, so
    // a handler left behind would show up as a log line or a reward.
    v.LoadAd(ads::AdRequest{}, "vx-app-pub-1/2");
    Run(0.5);
    v.Show();
    Run(7.0);
    EXPECT_TRUE(log.lines().empty());  // the events reached nobody
    EXPECT_EQ(rewards(), 0);
}

}  // namespace
}  // namespace vorx::test
