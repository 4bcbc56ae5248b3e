/*
 * Carries a rewarded-video attempt through a chain of service events. A request opens the loading
 * popup, then shows a loaded video or loads one, which the loaded event shows if the caller asked
 * for that. The rewarded event only sets isVideoWatched; the closed event reads it and, when set,
 * passes the reward on through SendEnd. A failed load is reported to the match controller instead.
 * Start has to run before a request can load anything, and OnDestroy undoes its subscriptions.
 */
#include "game/services/manager_ads.h"

#include <string>

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/storage/util_script.h"
#include "sdk/ads/ads_service.h"

namespace vorx {

// --- Lifecycle -----------------------------------------------------------------------------------

void ManagerAds::Awake() {
    maintainer = Maintainer::Instance;
}

void ManagerAds::Start() {
    ads::AdsService::SetPauseOnBackground(true);
    ads::AdsService::Initialize(Settings::Get("ads.app_id", kDefaultAppId));
    // From here on the non-null pointer also marks that Start has run; requests, showing and
    // OnDestroy all test it.
    rewardBasedVideo = &ads::RewardedVideo::Instance();
    ads::RewardedVideo& v = *rewardBasedVideo;
    // Each subscription needs its matching Unsubscribe in OnDestroy, so change the two lists
    // together.
    v.OnAdLoaded.Subscribe<&ManagerAds::HandleRewardBasedVideoLoaded>(this);
    v.OnAdFailedToLoad.Subscribe<&ManagerAds::HandleRewardBasedVideoFailedToLoad>(this);
    v.OnAdOpening.Subscribe<&ManagerAds::HandleRewardBasedVideoOpened>(this);
    v.OnAdStarted.Subscribe<&ManagerAds::HandleRewardBasedVideoStarted>(this);
    v.OnAdRewarded.Subscribe<&ManagerAds::HandleRewardBasedVideoRewarded>(this);
    v.OnAdClosed.Subscribe<&ManagerAds::HandleRewardBasedVideoClosed>(this);
    v.OnAdLeavingApplication.Subscribe<&ManagerAds::HandleRewardBasedVideoLeftApplication>(this);
}

void ManagerAds::OnDestroy() {
    // Still null when the component is destroyed before Start ran; nothing was subscribed then.
    if (!rewardBasedVideo) return;
    ads::RewardedVideo& v = *rewardBasedVideo;
    // The video object belongs to the ads service, not to this component, so a subscription left
    // behind could call a handler on a destroyed object.
    v.OnAdLoaded.Unsubscribe<&ManagerAds::HandleRewardBasedVideoLoaded>(this);
    v.OnAdFailedToLoad.Unsubscribe<&ManagerAds::HandleRewardBasedVideoFailedToLoad>(this);
    v.OnAdOpening.Unsubscribe<&ManagerAds::HandleRewardBasedVideoOpened>(this);
    v.OnAdStarted.Unsubscribe<&ManagerAds::HandleRewardBasedVideoStarted>(this);
    v.OnAdRewarded.Unsubscribe<&ManagerAds::HandleRewardBasedVideoRewarded>(this);
    v.OnAdClosed.Unsubscribe<&ManagerAds::HandleRewardBasedVideoClosed>(this);
    v.OnAdLeavingApplication.Unsubscribe<&ManagerAds::HandleRewardBasedVideoLeftApplication>(this);
    // After this a late request takes the path for a missing video instead of touching the
    // service.
    rewardBasedVideo = nullptr;
}

// --- The attempt ---------------------------------------------------------------------------------

ads::AdRequest ManagerAds::CreateAdRequest() {
    ads::AdRequest::Builder builder;
    for (std::string_view keyword : Global::adKeywords)
        builder.AddKeyword(std::string(keyword));
    for (const std::string& device : Global::adTestDevices())
        builder.AddTestDevice(device);
    return builder.Build();
}

void ManagerAds::RequestRewardBasedVideo(bool _autoOpenWhenLoaded) {
    // Cleared first, so a reward reported for an earlier video cannot count for this attempt.
    isVideoWatched = false;
    Loading(true);
    // Set before LoadAd because the loaded handler reads it to decide whether to show the video.
    autoOpenRewardedVideoWhenLoaded = _autoOpenWhenLoaded;
    if (!rewardBasedVideo) {  // not started yet, or already destroyed: nothing can load
        ShowRewardBasedVideo();
        return;
    }
    std::string userId = Global::socialUserID();
    // With an empty id the call is skipped, which leaves the service's user id as it was.
    if (!userId.empty()) rewardBasedVideo->SetUserId(userId);
    // An earlier request may have loaded a video without showing it. It is shown now, whatever
    // _autoOpenWhenLoaded says.
    if (rewardBasedVideo->IsLoaded()) {
        ShowRewardBasedVideo();
        return;
    }
    rewardBasedVideo->LoadAd(CreateAdRequest(),
                             Settings::Get("ads.rewarded_unit_id", kDefaultRewardedUnitId));
}

void ManagerAds::ShowRewardBasedVideo() {
    if (!rewardBasedVideo || !rewardBasedVideo->IsLoaded()) {
        UtilScript::LogError(gameObject()->name, "Reward based video ad is not ready yet");
        return;
    }
    Loading(false);
    rewardBasedVideo->Show();
}

// Only the flag changes here; the reward itself waits for the closed event, so the match
// controller acts once the video is gone.
void ManagerAds::VideoWatched() {
    isVideoWatched = true;
    UtilScript::Log(logTag, "VideoWatched");
}

// The attempt's state is reset before Reward is called, so a new request made from inside that
// call would not have its flags overwritten. Without a LevelManager the reset still happens and no
// reward is passed on.
void ManagerAds::SendEnd() {
    Loading(false);
    autoOpenRewardedVideoWhenLoaded = false;
    isVideoWatched = false;
    if (LevelManager* lm = LevelManager::Instance.get()) lm->Reward();
}

// --- Event handlers ------------------------------------------------------------------------------

void ManagerAds::HandleRewardBasedVideoLoaded(ads::RewardedVideo&, const ads::AdEventArgs&) {
    UtilScript::Log(gameObject()->name, "HandleRewardBasedVideoLoaded event received");
    // Without auto-open the video stays with the service until a later request finds it through
    // IsLoaded.
    if (autoOpenRewardedVideoWhenLoaded) ShowRewardBasedVideo();
}

void ManagerAds::HandleRewardBasedVideoFailedToLoad(ads::RewardedVideo&,
                                                    const ads::AdFailedToLoadEventArgs& args) {
    UtilScript::LogError(
        gameObject()->name,
        "HandleRewardBasedVideoFailedToLoad event received with message: " + args.Message);
    Loading(false);
    if (LevelManager* lm = LevelManager::Instance.get()) lm->StartRewardedVideoFailSequence(false);
}

void ManagerAds::HandleRewardBasedVideoOpened(ads::RewardedVideo&, const ads::AdEventArgs&) {
    UtilScript::Log(gameObject()->name, "HandleRewardBasedVideoOpened event received");
}

void ManagerAds::HandleRewardBasedVideoStarted(ads::RewardedVideo&, const ads::AdEventArgs&) {
    UtilScript::Log(gameObject()->name, "HandleRewardBasedVideoStarted event received");
}

void ManagerAds::HandleRewardBasedVideoRewarded(ads::RewardedVideo&, const ads::Reward& args) {
    // The type and amount are only logged; the size of the reward does not depend on them here.
    UtilScript::Log(logTag, "HandleRewardBasedVideoRewarded: Type: " + args.Type +
                                ", Amount: " + fmt::Double(args.Amount));
    VideoWatched();
}

void ManagerAds::HandleRewardBasedVideoClosed(ads::RewardedVideo&, const ads::AdEventArgs&) {
    Loading(false);
    UtilScript::LogError(gameObject()->name, "HandleRewardBasedVideoClosed event received");
    // Relies on the rewarded event having come first. A video closed before it leaves the flag
    // false, and SendEnd is not reached.
    if (isVideoWatched) SendEnd();
}

void ManagerAds::HandleRewardBasedVideoLeftApplication(ads::RewardedVideo&,
                                                       const ads::AdEventArgs&) {
    UtilScript::Log(gameObject()->name, "HandleRewardBasedVideoLeftApplication event received");
}

// --- Helpers -------------------------------------------------------------------------------------

Maintainer* ManagerAds::Shell() {
    // The shell may wake after this component; take it as soon as it exists.
    if (!maintainer) maintainer = Maintainer::Instance;
    return maintainer.get();
}

// Does nothing while there is no shell, so attempts also run without a popup.
void ManagerAds::Loading(bool willOpen) {
    if (Maintainer* m = Shell()) m->Loading(willOpen);
}

}  // namespace vorx
