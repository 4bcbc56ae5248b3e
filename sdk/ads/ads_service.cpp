/*
 * Keeps the ads service's process-wide settings and connects the rewarded video to the engine. The
 * static calls share one ServiceState, while the installed AdsSystem passes real time to
 * RewardedVideo::Advance each frame. Scene unloading and the system's destruction both go through
 * RewardedVideo::Abandon. Initialize has to come before LoadAd, which reads the flag as the load
 * starts.
 */
#include "sdk/ads/ads_service.h"

#include "engine/core/assert.h"
#include "engine/core/time.h"
#include "sdk/ads/rewarded_video.h"

namespace vorx::ads {
namespace {

struct ServiceState {
    std::string appId;
    bool initialized = false;
    bool pauseOnBackground = false;
};

ServiceState& state() {
    static ServiceState s;
    return s;
}

AdsSystem* g_current = nullptr;

}  // namespace

// --- AdsService ----------------------------------------------------------------------------------

void AdsService::SetPauseOnBackground(bool pause) {
    state().pauseOnBackground = pause;
}

bool AdsService::pauseOnBackground() {
    return state().pauseOnBackground;
}

void AdsService::Initialize(std::string_view appId) {
    state().appId.assign(appId);
    state().initialized = true;
}

bool AdsService::isInitialized() {
    return state().initialized;
}

const std::string& AdsService::appId() {
    return state().appId;
}

void AdsService::Reset() {
    state() = ServiceState{};
}

// --- AdsSystem -----------------------------------------------------------------------------------

AdsSystem::AdsSystem(Engine& engine) : m_engine(&engine) {
    VORX_ASSERT(!g_current && "only one AdsSystem may be installed at a time");
    g_current = this;
    engine.AddSystem(this);
}

AdsSystem::~AdsSystem() {
    // Being current is not enough: if a different engine is current, its scene does not hold this
    // overlay and it must not be asked to remove this system.
    const bool engineAlive = Engine::HasCurrent() && &Engine::Current() == m_engine;
    RewardedVideo::Instance().Abandon(engineAlive);
    // The engine may already be gone when the system outlives it.
    if (engineAlive) m_engine->RemoveSystem(this);
    // Cleared so that Current() does not return a dead system and LoadAd sees that nothing drives
    // it.
    if (g_current == this) g_current = nullptr;
}

AdsSystem* AdsSystem::Current() {
    return g_current;
}

void AdsSystem::FrameStep(float /*dt*/, float /*unscaledDt*/) {
    RewardedVideo::Instance().Advance(Time::realNs());
}

void AdsSystem::SceneUnloading() {
    RewardedVideo::Instance().Abandon(/*removeOverlay=*/false);
}

}  // namespace vorx::ads
