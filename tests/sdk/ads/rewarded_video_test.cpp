/*
 * Runs the RewardedVideo singleton through loading, showing, rewarding and closing on a manual
 * clock, and checks which events its subscribers hear and in what order. A fixture test calls
 * LoadAd or Show and then steps frames of 0.02 s, because the outcomes come out of the frame loop
 * and not out of the call. The listener turns each event into a word in one vector, so a single
 * comparison covers both order and count. The video, the ads service and the settings are shared
 * by the whole process, so they are reset around the tests.
 */
#include "sdk/ads/rewarded_video.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "sdk/ads/ads_service.h"

namespace vorx::ads {
namespace {

// Records every event it hears, in order.
struct Listener {
    // The vector grows with each event, while failMessage and reward hold only the latest value;
    // reward stays empty until a reward is heard.
    std::vector<std::string> events;
    std::string failMessage;
    std::optional<Reward> reward;

    void Loaded(RewardedVideo&, const AdEventArgs&) { events.push_back("loaded"); }
    void Failed(RewardedVideo&, const AdFailedToLoadEventArgs& a) {
        events.push_back("failed");
        failMessage = a.Message;
    }
    void Opening(RewardedVideo&, const AdEventArgs&) { events.push_back("opening"); }
    void Started(RewardedVideo&, const AdEventArgs&) { events.push_back("started"); }
    void Rewarded(RewardedVideo&, const Reward& r) {
        events.push_back("rewarded");
        reward = r;
    }
    void Closed(RewardedVideo&, const AdEventArgs&) { events.push_back("closed"); }
    void Left(RewardedVideo&, const AdEventArgs&) { events.push_back("left"); }

    void SubscribeTo(RewardedVideo& v) {
        v.OnAdLoaded.Subscribe<&Listener::Loaded>(this);
        v.OnAdFailedToLoad.Subscribe<&Listener::Failed>(this);
        v.OnAdOpening.Subscribe<&Listener::Opening>(this);
        v.OnAdStarted.Subscribe<&Listener::Started>(this);
        v.OnAdRewarded.Subscribe<&Listener::Rewarded>(this);
        v.OnAdClosed.Subscribe<&Listener::Closed>(this);
        v.OnAdLeavingApplication.Subscribe<&Listener::Left>(this);
    }
};

using Events = std::vector<std::string>;

class RewardedVideoTest : public ::testing::Test {
protected:
    // Initialize comes after the resets, since a load on an uninitialised service ends in failure.
    // The listener subscribes last, to a video that has just been reset.
    void SetUp() override {
        Settings::Reset();
        AdsService::Reset();
        video().ResetForTesting();
        AdsService::Initialize("vx-app-pub-0000000000000000~0000000000");
        listener.SubscribeTo(video());
    }
    void TearDown() override {
        video().ResetForTesting();
        AdsService::Reset();
        Settings::Reset();
    }

    static RewardedVideo& video() { return RewardedVideo::Instance(); }
    // Adding 0.5 rounds to the nearest frame count, so a quotient just under a whole number loses
    // no frame: 0.48 s gives 24 steps and 0.5 s gives 25.
    void Run(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds / 0.02 + 0.5); i < n; ++i)
            engine.Step(0.02);
    }
    void Load() {
        video().LoadAd(AdRequest::Builder().AddKeyword("tank").Build(), "vx-app-pub-1/2");
    }
    // Finds the text by position, as the second child of the overlay, so reordering the overlay's
    // children breaks it. Call it only while an overlay exists.
    std::string CountdownText() {
        return video()
            .overlay()
            ->transform()
            ->GetChild(1)
            ->gameObject()
            ->GetComponent<Text>()
            ->text;
    }

    // The engine is declared before the ads system that is built on it, so it is also destroyed
    // after it.
    Engine engine{std::make_unique<ManualClock>()};
    AdsSystem ads{engine};
    Listener listener;
};

TEST_F(RewardedVideoTest, LoadOutcomeArrivesThroughTheFrameLoop) {
    struct Case {
        const char* name;
        bool initialise;
        bool failSetting;
        std::string unitId;
        std::string outcome;
        std::string message;
    };
    for (const Case& c : {Case{"fills", true, false, "vx-app-pub-1/2", "loaded", ""},
                          Case{"no fill", true, true, "vx-app-pub-1/2", "failed", "No fill"},
                          Case{"not initialised", false, false, "vx-app-pub-1/2", "failed",
                               "The ads service was not initialised"},
                          Case{"no unit id", true, false, "", "failed", "Invalid ad unit id"}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an idle video and an empty recorder. The assignment clears the
        // listener in place, so its address stays the one used for subscribing.
        video().ResetForTesting();
        listener = Listener{};
        listener.SubscribeTo(video());
        AdsService::Reset();
        if (c.initialise) AdsService::Initialize("vx-app-pub-0000000000000000~0000000000");
        Settings::Set("ads.fail_load", c.failSetting ? "true" : "false");

        video().LoadAd(AdRequest{}, c.unitId);
        // Even the cases that are bound to fail report Loading first; their refusal arrives as
        // late as a fill does.
        EXPECT_EQ(video().state(), RewardedVideo::State::Loading);
        Run(0.48);
        EXPECT_TRUE(listener.events.empty());  // never from inside LoadAd, and not before 0.5 s
        // The 25th frame reaches 0.5 s and delivers exactly one event.
        Run(0.02);
        EXPECT_EQ(listener.events, Events{c.outcome});
        EXPECT_EQ(listener.failMessage, c.message);
        EXPECT_EQ(video().IsLoaded(), c.outcome == "loaded");
    }
}

TEST_F(RewardedVideoTest, WatchedVideoRaisesOpenedStartedRewardedThenClosed) {
    Load();
    Run(0.5);
    ASSERT_TRUE(video().IsLoaded());
    video().Show();
    EXPECT_FALSE(video().IsLoaded());  // the loaded video is used up
    GameObject* overlay = video().overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetComponent<Canvas>()->sortingOrder, RewardedVideo::kOverlaySortingOrder);
    EXPECT_EQ(CountdownText(), "5");
    EXPECT_EQ(listener.events, Events{"loaded"});

    // Show itself raised nothing; the first frame after it raises both opening and started.
    Run(0.02);
    EXPECT_EQ(listener.events, (Events{"loaded", "opening", "started"}));
    // The countdown rounds up: after 1.02 s of 5 there are 3.98 s left, shown as 4, and at 4.98 s
    // the last 0.02 s still show as 1.
    Run(1.0);
    EXPECT_EQ(CountdownText(), "4");
    Run(3.96);  // 4.98 s shown
    EXPECT_EQ(CountdownText(), "1");
    EXPECT_EQ(listener.events.size(), 3u);
    Run(0.02);
    EXPECT_EQ(listener.events.back(), "rewarded");
    EXPECT_EQ(listener.reward->Type, "coins");
    EXPECT_EQ(listener.reward->Amount, 1.0);
    EXPECT_NE(video().overlay(), nullptr);
    Run(1.0);  // closes itself a moment after the reward
    EXPECT_EQ(listener.events, (Events{"loaded", "opening", "started", "rewarded", "closed"}));
    EXPECT_EQ(video().state(), RewardedVideo::State::Idle);
    // The state is already Idle, but the overlay is looked for only after one more frame, which
    // leaves time for its removal.
    engine.Step(0.02);
    EXPECT_EQ(video().overlay(), nullptr);
    EXPECT_EQ(engine.scene().Find("RewardedVideoOverlay"), nullptr);
}

TEST_F(RewardedVideoTest, ClosingBeforeTheEndForfeitsTheReward) {
    struct Case {
        const char* name;
        bool closeControl;  // else the close-early setting
        double closedAfter;
    };
    for (const Case& c :
         {Case{"close control", true, 1.0}, Case{"close-early setting", false, 1.5}}) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        Settings::Set("ads.video_seconds", "3");
        Settings::Set("ads.close_early", c.closeControl ? "false" : "true");
        Load();
        Run(0.5);
        video().Show();
        EXPECT_EQ(CountdownText(), "3");
        // Stops one frame short of the close: 49 frames for the control, 74 for the setting.
        Run(c.closedAfter - 0.02);
        EXPECT_EQ(listener.events, (Events{"loaded", "opening", "started"}));
        if (c.closeControl)
            video()
                .overlay()
                ->transform()
                ->GetChild(2)
                ->gameObject()
                ->GetComponent<Button>()
                ->Click();
        Run(0.02);
        EXPECT_EQ(listener.events, (Events{"loaded", "opening", "started", "closed"}));
        // Three more seconds carry the clock past the full length of the video, where an
        // unforfeited reward would have come.
        Run(3.0);
        EXPECT_EQ(listener.events.size(), 4u);  // no reward later either
    }
}

TEST_F(RewardedVideoTest, MisuseIsHarmless) {
    LogCapture log;
    video().Show();  // nothing loaded
    EXPECT_EQ(video().overlay(), nullptr);
    Run(0.1);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(log.lines().size(), 1u);

    // Unsubscribed handlers hear nothing; the others still do.
    Listener other;
    other.SubscribeTo(video());
    RewardedVideo& v = video();
    // Unsubscribing needs the same method and object as subscribing did, which is why the other
    // listener's entry survives.
    v.OnAdLoaded.Unsubscribe<&Listener::Loaded>(&listener);
    EXPECT_EQ(v.OnAdLoaded.subscriberCount(), 1);
    Load();
    Load();  // a second load while one is under way is answered by the first
    Run(0.5);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(other.events, Events{"loaded"});
    EXPECT_EQ(v.loadCount(), 1);
    EXPECT_EQ(v.lastRequest().keywords(), std::vector<std::string>{"tank"});
}

// A plain TEST has no fixture, so no engine or AdsSystem steps frames here. The failure therefore
// has to be heard before LoadAd returns.
TEST(RewardedVideoNoSystem, LoadFailsAtOnce) {
    RewardedVideo& v = RewardedVideo::Instance();
    v.ResetForTesting();
    Listener l;
    l.SubscribeTo(v);
    AdsService::Initialize("vx-app-pub-0000000000000000~0000000000");
    LogCapture log;
    v.LoadAd(AdRequest{}, "vx-app-pub-1/2");
    EXPECT_EQ(l.events, Events{"failed"});
    EXPECT_FALSE(v.IsLoaded());
    // The singleton outlives the local listener subscribed to it, so it is reset before that
    // listener goes out of scope.
    v.ResetForTesting();
    AdsService::Reset();
}

}  // namespace
}  // namespace vorx::ads
