/*
 * Runs the rewarded video as a state machine: Idle, Loading, Loaded, Showing and back to Idle,
 * with Showing split into opening, playing and rewarded phases. LoadAd and Show record deadlines
 * in real time, Close records a wish, and Advance compares them with the frame's time and raises
 * what is due. Event handlers may call back into the object, so the state is updated before an
 * event is raised and checked again where Advance goes on afterwards. The overlay only displays
 * this timeline and does not drive it, apart from its close button.
 */
#include "sdk/ads/rewarded_video.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "sdk/ads/ads_service.h"

namespace vorx::ads {
namespace {

constexpr float kDefaultVideoSeconds = 5;
constexpr float kDefaultLoadSeconds = 0.5f;

// Text that does not parse, is not finite or is negative yields the fallback, so no such value
// reaches the nanosecond deadlines. Zero is kept: a load of 0 seconds is due at the next Advance.
float SettingSeconds(std::string_view key, float fallback) {
    auto v = fmt::ParseFloat(Settings::Get(key, ""));
    return v && std::isfinite(*v) && *v >= 0 ? *v : fallback;
}

// Anchors on opposite corners of the parent with no extra size make the rectangle follow the
// parent's size.
RectTransform* Stretch(GameObject* go) {
    auto* r = go->AddComponent<RectTransform>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    return r;
}

}  // namespace

RewardedVideo& RewardedVideo::Instance() {
    static RewardedVideo instance;
    return instance;
}

// --- Calls of the game ---------------------------------------------------------------------------

void RewardedVideo::LoadAd(const AdRequest& request, std::string adUnitId) {
    if (m_state == State::Loading) return;  // the load under way answers this one too
    if (m_state == State::Showing) {
        Debug::LogWarning("Ads: a rewarded video is showing; the load request was ignored");
        return;
    }
    m_request = request;
    m_adUnitId = std::move(adUnitId);
    // Counted before the checks below, so loads that are going to fail count too.
    ++m_loadCount;

    // The outcome is settled here but reported by Advance when the load time is up, so a failing
    // load takes as long as a good one. The first check that applies gives the reason, and a
    // message left empty means success.
    m_failMessage.clear();
    if (!AdsService::isInitialized())
        m_failMessage = "The ads service was not initialised";
    else if (m_adUnitId.empty())
        m_failMessage = "Invalid ad unit id";
    else if (Settings::GetBool("ads.fail_load", false))
        m_failMessage = "No fill";

    if (!AdsSystem::Current()) {
        // Nothing would ever move the load along: fail now rather than never.
        m_state = State::Idle;
        Debug::LogError("Ads: no ads system is running; the load fails");
        OnAdFailedToLoad.Raise(*this, {"No ads system is running"});
        return;
    }
    m_state = State::Loading;
    m_loadDueNs =
        Time::realNs() + SecondsToNs(SettingSeconds("ads.load_seconds", kDefaultLoadSeconds));
}

void RewardedVideo::Show() {
    if (m_state != State::Loaded) {
        Debug::LogWarning("Ads: Show was called with no rewarded video loaded");
        return;
    }
    m_state = State::Showing;
    m_phase = Phase::Opening;
    m_shownNs = Time::realNs();
    m_playNs = SecondsToNs(SettingSeconds("ads.video_seconds", kDefaultVideoSeconds));
    // Half of the video's length: a 5 second video closes itself after 2.5 seconds. The value -1
    // switches this off, which is why Advance tests for >= 0 first.
    m_earlyCloseNs = Settings::GetBool("ads.close_early", false) ? m_playNs / 2 : -1;
    m_closeRequested = false;
    BuildOverlay();
}

void RewardedVideo::Close() {
    // Sets a flag and leaves the work to Advance, so the close button's own click handler does not
    // destroy the overlay it belongs to. Outside a show the call has no effect.
    if (m_state == State::Showing) m_closeRequested = true;
}

GameObject* RewardedVideo::overlay() const {
    return m_overlay.get();
}

void RewardedVideo::ResetForTesting() {
    Abandon(/*removeOverlay=*/true);
    m_userId.clear();
    m_request = AdRequest{};
    m_adUnitId.clear();
    m_loadCount = 0;
    OnAdLoaded.Clear();
    OnAdFailedToLoad.Clear();
    OnAdOpening.Clear();
    OnAdStarted.Clear();
    OnAdRewarded.Clear();
    OnAdClosed.Clear();
    OnAdLeavingApplication.Clear();
}

// --- Timeline (the frame loop) -------------------------------------------------------------------

void RewardedVideo::Advance(int64_t nowNs) {
    // Only what was under way when the frame began moves on: a video shown from the loaded
    // handler opens in the next frame.
    switch (m_state) {
        case State::Idle:
        case State::Loaded:
            return;
        case State::Loading:
            if (nowNs < m_loadDueNs) return;
            if (!m_failMessage.empty()) {
                // The state changes before the event is raised, so a handler can call LoadAd again
                // at once, or Show in the loaded case below.
                m_state = State::Idle;
                OnAdFailedToLoad.Raise(*this, {m_failMessage});
            } else {
                m_state = State::Loaded;
                OnAdLoaded.Raise(*this, {});
            }
            return;
        case State::Showing:
            break;
    }

    // Entered once per show. After each event the state is read again, because a handler may have
    // ended the show, for example through ResetForTesting.
    if (m_phase == Phase::Opening) {
        m_phase = Phase::Playing;
        OnAdOpening.Raise(*this, {});
        if (m_state != State::Showing) return;
        OnAdStarted.Raise(*this, {});
        if (m_state != State::Showing) return;
    }
    // Measured from the call to Show, not from the opening events one frame later.
    const int64_t elapsed = nowNs - m_shownNs;
    if (m_phase == Phase::Playing) {
        // Tested before the reward, so a close wins when one slow frame passes both marks. With a
        // 5 second video set to close early, a first playing frame at 6 seconds closes it without
        // a reward.
        if (m_earlyCloseNs >= 0 && elapsed >= m_earlyCloseNs) m_closeRequested = true;
        if (!m_closeRequested && elapsed >= m_playNs) {
            m_phase = Phase::Rewarded;
            // Uses the planned end, not the current time, so a late frame does not prolong the
            // overlay. If a 5 second video gets its next frame at 6.5 seconds, the reward is
            // granted and the check further down closes the overlay in the same call.
            m_rewardedNs = m_shownNs + m_playNs;
            if (m_countdown) m_countdown->text = "Reward granted";
            OnAdRewarded.Raise(*this, {std::string(kRewardType), kRewardAmount});
            if (m_state != State::Showing) return;
        } else if (!m_closeRequested) {
            // Rounded up to whole seconds: 4.2 seconds left shows 5, and the last fraction of a
            // second shows 1. Zero does not appear here, since something is left whenever this
            // branch runs.
            const int64_t left = m_playNs - elapsed;
            ShowSecondsLeft(static_cast<int>((left + 999'999'999) / 1'000'000'000));
        }
    }
    if (m_phase == Phase::Rewarded && nowNs >= m_rewardedNs + SecondsToNs(kAutoCloseSeconds))
        m_closeRequested = true;
    if (m_closeRequested) Finish();
}

// The overlay is gone and the state is Idle before OnAdClosed is raised, so a handler can load the
// next video straight away.
void RewardedVideo::Finish() {
    DestroyOverlay();
    m_state = State::Idle;
    m_closeRequested = false;
    OnAdClosed.Raise(*this, {});
}

// Returns to Idle from whatever state it finds, so a loaded video that was not shown is given up
// as well. Subscribers, user id and the last request stay. Without removeOverlay the references
// are dropped but the objects are not destroyed here.
void RewardedVideo::Abandon(bool removeOverlay) {
    if (removeOverlay) DestroyOverlay();
    m_overlay = nullptr;
    m_countdown = nullptr;
    m_state = State::Idle;
    m_closeRequested = false;
}

// --- The overlay ---------------------------------------------------------------------------------

void RewardedVideo::BuildOverlay() {
    // Without an engine there is no overlay, yet the show still follows its timeline; the users of
    // m_countdown test it for null.
    if (!Engine::HasCurrent()) return;
    Scene& scene = Engine::Current().scene();
    GameObject* root = nullptr;
    {
        Scene::BuildScope build(scene);
        root = scene.CreateGameObject("RewardedVideoOverlay");
        root->AddComponent<Canvas>()->sortingOrder = kOverlaySortingOrder;
        Stretch(root);

        // Child 0: the backdrop, which also keeps every press away from the game below.
        GameObject* backdrop = scene.CreateGameObject("Backdrop", root->transform());
        Stretch(backdrop);
        backdrop->AddComponent<Image>()->color = {0.05f, 0.05f, 0.08f, 0.96f};

        // Child 1: the seconds left.
        GameObject* countdown = scene.CreateGameObject("Countdown", root->transform());
        auto* cr = countdown->AddComponent<RectTransform>();
        cr->sizeDelta = {400, 160};
        Text* text = countdown->AddComponent<Text>();
        text->fontSize = 96;
        text->alignment = TextAnchor::MiddleCenter;
        m_countdown = text;

        // Child 2: the close control, top-right.
        GameObject* close = scene.CreateGameObject("Close", root->transform());
        auto* xr = close->AddComponent<RectTransform>();
        // Anchor and pivot both sit in the top-right corner, so the offset below places the button
        // 24 units in from the top and right edges.
        xr->anchorMin = xr->anchorMax = {1, 1};
        xr->pivot = {1, 1};
        xr->anchoredPosition = {-24, -24};
        xr->sizeDelta = {96, 96};
        close->AddComponent<Image>()->color = {1, 1, 1, 0.25f};
        close->AddComponent<Button>()->onClick.AddListener(
            [] { RewardedVideo::Instance().Close(); });
        GameObject* label = scene.CreateGameObject("Label", close->transform());
        Stretch(label);
        Text* x = label->AddComponent<Text>();
        x->text = "X";
        x->fontSize = 56;
        x->alignment = TextAnchor::MiddleCenter;
    }
    m_overlay = root;
    // No countdown value equals -1, so the first ShowSecondsLeft writes its text even if the
    // previous show ended on the same number.
    m_secondsShown = -1;
    ShowSecondsLeft(static_cast<int>((m_playNs + 999'999'999) / 1'000'000'000));
}

void RewardedVideo::DestroyOverlay() {
    if (GameObject* go = m_overlay.get(); go && Engine::HasCurrent()) Destroy(go);
    m_overlay = nullptr;
    m_countdown = nullptr;
}

void RewardedVideo::ShowSecondsLeft(int seconds) {
    // Written only when the number changes: a steady frame builds no text.
    if (seconds == m_secondsShown || !m_countdown) return;
    m_secondsShown = seconds;
    m_countdown->text = fmt::Int(seconds);
}

}  // namespace vorx::ads
