#include "scene/game_runtime.h"

#include "engine/audio/audio_system.h"
#include "engine/core/debug.h"
#include "engine/io/web_request.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_system.h"
#include "engine/physics/physics_world.h"
#include "engine/tween/tween_system.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"
#include "scene/arena_data.h"
#include "scene/scene_config.h"
#include "sdk/ads/ads_service.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/remote/remote_settings.h"

namespace vorx {
namespace {

// The baked nav mesh, read once per process; every scene load gets its obstacles back.
NavMesh* SharedNavMesh() {
    static std::unique_ptr<NavMesh> mesh = [] {
        std::string error;
        std::unique_ptr<NavMesh> m = NavMesh::Load(DefaultNavMeshPath(), &error);
        if (!m)
            Debug::LogError("The nav mesh could not be loaded (" + error +
                            "); bots will stand still. Re-bake data/arena.nav with navbake.");
        return m;
    }();
    return mesh.get();
}

}  // namespace

GameRuntime::GameRuntime(std::unique_ptr<Clock> clock)
    : m_engine(
          std::make_unique<Engine>(clock ? std::move(clock) : std::make_unique<ManualClock>())) {
    // Fingers and keys of an earlier run are gone with it.
    Input::Reset();
    m_events = std::make_unique<EventSystem>(*m_engine);
    // Agents move first in each fixed step; physics then resolves the contacts they make.
    if (NavMesh* mesh = SharedNavMesh()) {
        mesh->RestoreObstacles();
        m_nav = std::make_unique<NavSystem>(*mesh);
        m_nav->SetCrowdInterval(kCrowdInterval);
        m_engine->AddSystem(m_nav.get());
    }
    m_physics = std::make_unique<PhysicsWorld>();
    m_engine->AddSystem(m_physics.get());
    m_tweens = std::make_unique<TweenSystem>(*m_engine);
    m_audio = std::make_unique<AudioSystem>(*m_engine, DefaultSoundsFolder());
    m_web = std::make_unique<WebRequestSystem>(*m_engine);
    m_ads = std::make_unique<ads::AdsSystem>(*m_engine);
    m_remote = std::make_unique<remote::RemoteSettingsSystem>(*m_engine);
    m_analytics = std::make_unique<analytics::AnalyticsSystem>(*m_engine);
    m_engine->SetSceneBuilder([this](Scene& s) { m_scene.Build(s); });
    m_engine->LoadScene(0);
}

GameRuntime::~GameRuntime() {
    m_analytics.reset();
    m_remote.reset();
    m_ads.reset();
    m_web.reset();
    m_audio.reset();
    m_tweens.reset();
    m_nav.reset();
    m_physics.reset();
    m_events.reset();
    m_engine.reset();
}

}  // namespace vorx
