#include "scene/game_runtime.h"

#include "engine/tween/tween_system.h"

namespace vorx {

GameRuntime::GameRuntime(std::unique_ptr<Clock> clock)
    : m_engine(std::make_unique<Engine>(clock ? std::move(clock) : std::make_unique<ManualClock>())) {
    m_tweens = std::make_unique<TweenSystem>(*m_engine);
    m_engine->SetSceneBuilder([this](Scene& s) { m_scene.Build(s); });
    m_engine->LoadScene(0);
}

GameRuntime::~GameRuntime() {
    m_tweens.reset();
    m_engine.reset();
}

}  // namespace vorx
