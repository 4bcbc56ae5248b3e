#include "scene/game_runtime.h"

#include <string>
#include <utility>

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
#include "scene/data_folder.h"
#include "scene/scene_config.h"
#include "sdk/ads/ads_service.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/remote/remote_settings.h"

namespace vorx {
namespace {

struct LoadedNavMesh {
    std::unique_ptr<NavMesh> mesh;
    std::string error;  // empty when the file was read
};

// The baked nav mesh, read once per process; every scene load gets its obstacles back.
LoadedNavMesh& SharedNavMesh() {
    static LoadedNavMesh loaded = [] {
        LoadedNavMesh l;
        l.mesh = NavMesh::Load(DefaultNavMeshPath(), &l.error);
        return l;
    }();
    return loaded;
}

NavMesh* NavMeshForScene() {
    LoadedNavMesh& loaded = SharedNavMesh();
    static const bool reported = [&] {
        if (!loaded.mesh)
            Debug::LogError("The nav mesh could not be loaded (" + loaded.error +
                            "); bots will stand still. Re-bake data/arena.nav with navbake.");
        return true;
    }();
    (void)reported;
    return loaded.mesh.get();
}

}  // namespace

GameRuntime::GameRuntime(std::unique_ptr<Clock> clock)
    : m_engine(
          std::make_unique<Engine>(clock ? std::move(clock) : std::make_unique<ManualClock>())) {
    // Fingers and keys of an earlier run are gone with it.
    Input::Reset();
    m_events = std::make_unique<EventSystem>(*m_engine);
    // Agents move first in each fixed step; physics then resolves the contacts they make.
    if (NavMesh* mesh = NavMeshForScene()) {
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

bool GameRuntime::CheckGameData(std::string* error) {
    auto fail = [error](std::string line) {
        if (error) *error = std::move(line);
        return false;
    };
    const GameDataLocation where = FindGameData();
    if (where.folder.empty()) return fail(DescribeMissingGameData(where));
    const std::string damaged = "the game's data in " + where.folder + " is damaged: ";
    const std::string remedy = " (reinstall the game, or set " + std::string(kGameDataEnv) +
                               " to a folder with good data)";
    if (const std::string& arenaError = GameScene::ArenaError(); !arenaError.empty())
        return fail(damaged + arenaError + remedy);
    // The nav mesh reader logs its own failure; here the one line below says it all.
    const Debug::Sink sink = Debug::SetSink({});
    const LoadedNavMesh& nav = SharedNavMesh();
    Debug::SetSink(sink);
    if (!nav.mesh) return fail(damaged + nav.error + remedy);
    // Obstacles are numbered by building: a mesh baked from another city would open the wrong
    // streets.
    const size_t buildings = GameScene::Arena().buildings.size();
    if (static_cast<size_t>(nav.mesh->buildingCount()) != buildings)
        return fail(damaged + DefaultNavMeshPath() + " was baked for " +
                    std::to_string(nav.mesh->buildingCount()) + " buildings, the arena has " +
                    std::to_string(buildings) + remedy);
    return true;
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
