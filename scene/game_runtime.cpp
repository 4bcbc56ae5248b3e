#include "scene/game_runtime.h"

#include "engine/physics/physics_world.h"
#include "engine/io/web_request.h"
#include "engine/tween/tween_system.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"
#include "sdk/ads/ads_service.h"

namespace vorx {

GameRuntime::GameRuntime(std::unique_ptr<Clock> clock)
    : m_engine(std::make_unique<Engine>(clock ? std::move(clock) : std::make_unique<ManualClock>())) {
    // Fingers and keys of an earlier run are gone with it.
    Input::Reset();
    m_events = std::make_unique<EventSystem>(*m_engine);
    m_physics = std::make_unique<PhysicsWorld>();
    m_engine->AddSystem(m_physics.get());
    m_tweens = std::make_unique<TweenSystem>(*m_engine);
    m_web = std::make_unique<WebRequestSystem>(*m_engine);
    m_ads = std::make_unique<ads::AdsSystem>(*m_engine);
    m_engine->SetSceneBuilder([this](Scene& s) { m_scene.Build(s); });
    m_engine->LoadScene(0);
}

GameRuntime::~GameRuntime() {
    m_ads.reset();
    m_web.reset();
    m_tweens.reset();
    m_physics.reset();
    m_events.reset();
    m_engine.reset();
}

}  // namespace vorx
