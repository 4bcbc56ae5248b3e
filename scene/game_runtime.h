#pragma once
// Everything a running game needs: the engine with its standard systems (physics, tweens and
// animation) and the game scene it builds on every load. The window, `vorx sim`, the tests and
// the benchmarks all run the game through one of these.

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "scene/game_scene.h"

namespace vorx {

class AudioSystem;
class EventSystem;
class NavSystem;
class PhysicsWorld;
class TweenSystem;
class WebRequestSystem;
namespace ads {
class AdsSystem;
}
namespace remote {
class RemoteSettingsSystem;
}
namespace analytics {
class AnalyticsSystem;
}

class GameRuntime {
public:
    /// Builds the engine on `clock` (a ManualClock when null) and loads the scene.
    explicit GameRuntime(std::unique_ptr<Clock> clock = nullptr);
    ~GameRuntime();
    GameRuntime(const GameRuntime&) = delete;
    GameRuntime& operator=(const GameRuntime&) = delete;

    /// Checks that the game's data can be played: its folder is found, the arena reads and the
    /// nav mesh reads and belongs to that arena. Otherwise false and one line in `error` (if not
    /// null) naming the folder and what to do. Reads the files once per process, for the
    /// runtimes that follow; logs nothing.
    static bool CheckGameData(std::string* error);

    Engine& engine() { return *m_engine; }
    GameScene& scene() { return m_scene; }
    /// Advances the manual clock by `seconds` and runs one frame.
    void Step(double seconds) { m_engine->Step(seconds); }

private:
    GameScene m_scene;
    std::unique_ptr<Engine> m_engine;
    // Systems go before the engine (declared after it).
    std::unique_ptr<EventSystem> m_events;
    std::unique_ptr<PhysicsWorld> m_physics;
    std::unique_ptr<NavSystem> m_nav;
    std::unique_ptr<TweenSystem> m_tweens;
    std::unique_ptr<AudioSystem> m_audio;  // silent unless AudioSystem::EnableOutput(true)
    std::unique_ptr<WebRequestSystem> m_web;
    std::unique_ptr<ads::AdsSystem> m_ads;
    std::unique_ptr<remote::RemoteSettingsSystem> m_remote;
    std::unique_ptr<analytics::AnalyticsSystem> m_analytics;
};

}  // namespace vorx
