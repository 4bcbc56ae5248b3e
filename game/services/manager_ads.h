#pragma once
// ManagerAds: the rewarded video at the end of a match. Initialises the ads service once before
// the first frame, loads and shows the rewarded video when the end panel asks for it, keeps the
// menu shell's loading popup in step, and tells the match controller whether the video was
// watched (Reward) or failed to load (the failure message). The match code reaches it through
// Maintainer::managerAds.

#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "sdk/ads/ad_request.h"
#include "sdk/ads/rewarded_video.h"

namespace vorx {

class Maintainer;

class ManagerAds : public Component {
public:
    /// The ads application id and the rewarded-video unit id used unless the settings
    /// "ads.app_id" and "ads.rewarded_unit_id" say otherwise.
    static constexpr std::string_view kDefaultAppId = "vx-app-pub-5832017469210384~7264019385";
    static constexpr std::string_view kDefaultRewardedUnitId =
        "vx-app-pub-5832017469210384/1948372650";

    static constexpr const char* logTag = "ManagerAds";
    /// The menu shell (Maintainer::Instance, taken in Awake and again whenever it is missing).
    Ref<Maintainer> maintainer;
    /// The ads service's one rewarded-video object; set in Start, cleared on destroy.
    ads::RewardedVideo* rewardBasedVideo = nullptr;
    /// Show the video as soon as the service reports it loaded.
    bool autoOpenRewardedVideoWhenLoaded = false;
    /// The service has reported the reward for the current video.
    bool isVideoWatched = false;

    void Awake() override;
    /// Initialises the ads service and subscribes the seven handlers; no video is loaded yet.
    void Start() override;
    /// Unsubscribes the seven handlers.
    void OnDestroy() override;

    /// Starts one rewarded-video attempt: shows the loaded video at once, else loads one (shown
    /// when it has loaded if `_autoOpenWhenLoaded`).
    void RequestRewardBasedVideo(bool _autoOpenWhenLoaded);
    /// Shows the loaded video; logs an error line when none is loaded.
    void ShowRewardBasedVideo();
    /// The ad request: every ad keyword, then every test device, in table order.
    ads::AdRequest CreateAdRequest();
    /// Records that the reward was granted.
    void VideoWatched();
    /// Finishes a watched video and hands the reward to the match controller.
    void SendEnd();

    // Handlers of the rewarded video's events (raised on the main thread).
    void HandleRewardBasedVideoLoaded(ads::RewardedVideo& sender, const ads::AdEventArgs& args);
    void HandleRewardBasedVideoFailedToLoad(ads::RewardedVideo& sender,
                                            const ads::AdFailedToLoadEventArgs& args);
    void HandleRewardBasedVideoOpened(ads::RewardedVideo& sender, const ads::AdEventArgs& args);
    void HandleRewardBasedVideoStarted(ads::RewardedVideo& sender, const ads::AdEventArgs& args);
    void HandleRewardBasedVideoRewarded(ads::RewardedVideo& sender, const ads::Reward& args);
    void HandleRewardBasedVideoClosed(ads::RewardedVideo& sender, const ads::AdEventArgs& args);
    void HandleRewardBasedVideoLeftApplication(ads::RewardedVideo& sender,
                                               const ads::AdEventArgs& args);

private:
    Maintainer* Shell();
    void Loading(bool willOpen);
};

}  // namespace vorx
