#pragma once
// The local ads service: a stand-in for a mobile ads network that runs entirely on this
// machine. It offers the calls a game makes of such a network (initialise with the app's id,
// pause while a full-screen ad covers the app, and one rewarded-video object, see
// rewarded_video.h), fills every request itself and plays a "video" that is a full-screen
// countdown overlay.
//
// Whoever builds the engine owns one AdsSystem, next to it (like TweenSystem): it moves loads
// and shows along in real time and raises the service's events on the main thread, inside the
// frame loop.
//
// Behaviour switches (settings, read when a load or show starts):
//   ads.fail_load      true: every load fails ("No fill")
//   ads.close_early    true: a shown video closes itself halfway, before its reward
//   ads.video_seconds  length of a video in seconds of real time (default 5)
//   ads.load_seconds   time a load takes in seconds of real time (default 0.5)

#include <string>
#include <string_view>

#include "engine/core/engine.h"

namespace vorx::ads {

class AdsService {
public:
    /// Asks the service to pause the app while a full-screen ad covers it. Honoured by the
    /// phone platforms that support it; on this platform it is recorded only.
    static void SetPauseOnBackground(bool pause);
    static bool pauseOnBackground();
    /// Initialises the service with the app's id ("<publisher>-<16 digits>~<10 digits>").
    /// Needed before a load succeeds; nothing is awaited.
    static void Initialize(std::string_view appId);
    static bool isInitialized();
    /// The id given to Initialize (empty before).
    static const std::string& appId();
    /// Forgets the initialisation and the pause option (tests).
    static void Reset();
};

class AdsSystem final : public EngineSystem {
public:
    /// Adds itself to `engine` and becomes the system the service runs on. One at a time.
    explicit AdsSystem(Engine& engine);
    /// Ends a load or show under way silently (no events).
    ~AdsSystem() override;
    AdsSystem(const AdsSystem&) = delete;
    AdsSystem& operator=(const AdsSystem&) = delete;

    /// The installed system, or nullptr.
    static AdsSystem* Current();

    /// Moves the rewarded video along by the clock's real time.
    void FrameStep(float dt, float unscaledDt) override;
    /// A video being shown ends without events: its overlay goes with the scene.
    void SceneUnloading() override;

private:
    Engine* m_engine;
};

}  // namespace vorx::ads
