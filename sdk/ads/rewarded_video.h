#pragma once
// The rewarded video of the local ads service: one object for the whole app
// (RewardedVideo::Instance()), whose seven events reach every subscriber.
//
// A load takes "ads.load_seconds" of real time, then raises OnAdLoaded (or OnAdFailedToLoad).
// Show consumes the loaded video and covers the screen with an overlay canvas: a dark backdrop
// that catches every press, the seconds left in the middle and a close control in the top-right
// corner. In the next frame it raises OnAdOpening and OnAdStarted; when the countdown
// ("ads.video_seconds") runs out it raises OnAdRewarded, and one second later, or as soon as the
// close control is used, it removes the overlay and raises OnAdClosed. Closing before the end of
// the countdown forfeits the reward. Every event is raised on the main thread from the frame
// loop (AdsSystem), never from inside LoadAd, Show or Close.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/object.h"
#include "sdk/ads/ad_event.h"
#include "sdk/ads/ad_request.h"

namespace vorx {
class GameObject;
class Text;
}  // namespace vorx

namespace vorx::ads {

struct AdFailedToLoadEventArgs {
    std::string Message;
};

/// What a watched video grants, as configured for the ad unit.
struct Reward {
    std::string Type;
    double Amount = 0;
};

class RewardedVideo {
public:
    enum class State { Idle, Loading, Loaded, Showing };

    /// Sorting order of the overlay canvas: above every canvas of the game.
    static constexpr int kOverlaySortingOrder = 30000;
    /// Seconds the overlay stays after the reward before it closes itself.
    static constexpr float kAutoCloseSeconds = 1;
    /// Type and amount every watched video reports.
    static constexpr std::string_view kRewardType = "coins";
    static constexpr double kRewardAmount = 1;

    /// The one rewarded-video object of the app.
    static RewardedVideo& Instance();

    AdEvent<AdEventArgs> OnAdLoaded;
    AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
    AdEvent<AdEventArgs> OnAdOpening;
    AdEvent<AdEventArgs> OnAdStarted;
    AdEvent<Reward> OnAdRewarded;
    AdEvent<AdEventArgs> OnAdClosed;
    AdEvent<AdEventArgs> OnAdLeavingApplication;

    /// Attaches `userId` to the reward reports of later videos.
    void SetUserId(std::string userId) { m_userId = std::move(userId); }
    /// True when a video is loaded and Show would present it now.
    bool IsLoaded() const { return m_state == State::Loaded; }
    /// Starts loading a video for `adUnitId`. Ignored while a load or a show is under way;
    /// a video already loaded is replaced by the new load. Without an AdsSystem the load fails
    /// at once.
    void LoadAd(const AdRequest& request, std::string adUnitId);
    /// Presents the loaded video; does nothing (a warning line) when none is loaded.
    void Show();
    /// Closes the video being shown, as the close control does (the close is raised in the
    /// next frame).
    void Close();

    // --- Inspection (tests, the headless runner) ----------------------------------------------
    State state() const { return m_state; }
    const std::string& userId() const { return m_userId; }
    /// The request and unit id of the latest LoadAd that started a load.
    const AdRequest& lastRequest() const { return m_request; }
    const std::string& lastAdUnitId() const { return m_adUnitId; }
    /// Loads started since the process began (or the last ResetForTesting).
    int loadCount() const { return m_loadCount; }
    /// The overlay while a video shows, else nullptr.
    GameObject* overlay() const;
    /// Forgets the user id, any load or show (removing the overlay) and every subscriber.
    void ResetForTesting();

private:
    friend class AdsSystem;
    enum class Phase { Opening, Playing, Rewarded };

    RewardedVideo() = default;
    /// Runs the timeline up to real time `nowNs`, raising what became due.
    void Advance(int64_t nowNs);
    /// Ends a load or show without events; `removeOverlay` false when the scene is going anyway.
    void Abandon(bool removeOverlay);
    void BuildOverlay();
    void DestroyOverlay();
    void ShowSecondsLeft(int seconds);
    void Finish();

    State m_state = State::Idle;
    Phase m_phase = Phase::Opening;
    std::string m_userId;
    AdRequest m_request;
    std::string m_adUnitId;
    std::string m_failMessage;  // set when the load under way is going to fail
    int m_loadCount = 0;
    int64_t m_loadDueNs = 0;
    int64_t m_shownNs = -1;       // real time of Show; -1 until the next frame notes it
    int64_t m_playNs = 0;         // length of the video
    int64_t m_earlyCloseNs = -1;  // elapsed time at which the video closes itself, -1: never
    int64_t m_rewardedNs = 0;
    bool m_closeRequested = false;
    int m_secondsShown = -1;
    Ref<GameObject> m_overlay;
    Ref<Text> m_countdown;
};

}  // namespace vorx::ads
