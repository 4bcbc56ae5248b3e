#pragma once
// Shared helpers for the engine core tests: a probe component that writes every callback it
// receives into one event list, a system that does the same for the engine stages, and a fixture
// that owns an engine on a manual clock, so every timeline is exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace vorx::coretest {

/// Callbacks in the order they arrived, each written "<id>.<Hook>".
using Events = std::vector<std::string>;

/// Records every lifecycle callback; an optional action runs after each one is recorded.
/// "Ping" is registered for Invoke.
class Probe : public Component {
public:
    Probe(Events* log, std::string id) : m_log(log), m_id(std::move(id)) {
        RegisterInvoke<&Probe::Ping>("Ping");
    }

    const std::string& id() const { return m_id; }

    std::function<void()> onAwake, onEnable, onStart, onFixedUpdate, onUpdate, onLateUpdate,
        onDisable, onDestroy, onPing;

    void Awake() override { Record("Awake", onAwake); }
    void OnEnable() override { Record("OnEnable", onEnable); }
    void Start() override { Record("Start", onStart); }
    void FixedUpdate() override { Record("FixedUpdate", onFixedUpdate); }
    void Update() override { Record("Update", onUpdate); }
    void LateUpdate() override { Record("LateUpdate", onLateUpdate); }
    void OnDisable() override { Record("OnDisable", onDisable); }
    void OnDestroy() override { Record("OnDestroy", onDestroy); }
    void Ping() { Record("Ping", onPing); }

private:
    void Record(std::string_view hook, const std::function<void()>& action) {
        m_log->push_back(m_id + "." + std::string(hook));
        if (action) action();
    }

    Events* m_log;
    std::string m_id;
};

/// Records the engine stages a system is called at, as "sys.<Stage>".
class StageProbe : public EngineSystem {
public:
    explicit StageProbe(Events* log) : m_log(log) {}
    void FixedStep(float) override { m_log->push_back("sys.FixedStep"); }
    void FrameStep(float, float) override { m_log->push_back("sys.FrameStep"); }
    void Render() override { m_log->push_back("sys.Render"); }
    void SceneUnloading() override { m_log->push_back("sys.SceneUnloading"); }
    void SceneLoaded(Scene&) override { m_log->push_back("sys.SceneLoaded"); }

private:
    Events* m_log;
};

/// Writes `text` into `log` every time the routine wakes, forever.
inline Routine LogEveryFrame(Events* log, std::string text) {
    for (;;) {
        log->push_back(text);
        co_await NextFrame{};
    }
}

/// An engine on a manual clock with an empty scene; probes write into `log`.
class CoreTest : public ::testing::Test {
protected:
    /// A display frame at 60 Hz.
    static constexpr double kFrame = 1.0 / 60;
    /// One fixed step: a frame of this length runs exactly one FixedUpdate.
    static constexpr double kStep = 0.02;

    CoreTest() : engine(std::make_unique<ManualClock>()) {}

    Scene& scene() { return engine.scene(); }

    GameObject* Create(std::string name, GameObject* parent = nullptr) {
        return scene().CreateGameObject(std::move(name), parent ? parent->transform() : nullptr);
    }
    Probe* AddProbe(GameObject* go, std::string id) {
        return go->AddComponent<Probe>(&log, std::move(id));
    }
    /// An object carrying a probe whose id is the object's name.
    Probe* CreateProbe(const std::string& name, GameObject* parent = nullptr) {
        return AddProbe(Create(name, parent), name);
    }

    /// Runs `count` frames of `seconds` real time each.
    void Frames(int count, double seconds = kStep) {
        for (int i = 0; i < count; ++i)
            engine.Step(seconds);
    }
    /// The events recorded since the last call.
    Events Take() {
        Events out;
        out.swap(log);
        return out;
    }
    /// How many recorded events equal `event`.
    int CountOf(std::string_view event) const {
        return static_cast<int>(std::count(log.begin(), log.end(), event));
    }

    // Declared before the engine: OnDestroy calls during the engine's teardown still write here.
    Events log;
    Engine engine;
};

}  // namespace vorx::coretest
