#pragma once
// The engine: the scene, the clock, delayed calls, routines and the frame loop.
//
// One Engine exists at a time (Engine::Current()). Tick() runs one frame:
//   fixed steps (FixedUpdate -> systems' physics step -> contact dispatch -> fixed-step waits),
//   game-time delayed calls, Update, routines, animation systems (tweens), LateUpdate,
//   end-of-frame destruction and scene reload, render.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace vorx {

/// A subsystem plugged into the frame (physics, navigation, tweens, rendering). Hooks are called
/// in registration order at their stage; all are optional.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// Inside each fixed step, after FixedUpdate (physics steps and dispatches contacts here).
    virtual void FixedStep(float /*dt*/) {}
    /// After Update and routines: per-frame simulation on game/unscaled time (tweens, agents).
    virtual void FrameStep(float /*dt*/, float /*unscaledDt*/) {}
    /// After LateUpdate and destruction: draw the frame.
    virtual void Render() {}
    /// Asked at the start of each frame: true when this system shows or plays it — a renderer
    /// with a backend that will draw it into a visible window, an audio device that is open.
    virtual bool PresentsFrame() const { return false; }
    /// Before the scene is cleared for a reload (drop every reference into the scene).
    virtual void SceneUnloading() {}
    /// After a scene was built (find what the system tracks).
    virtual void SceneLoaded(Scene& /*scene*/) {}
};

class Engine {
public:
    /// Becomes the current engine. Without a clock a SystemClock is used.
    explicit Engine(std::unique_ptr<Clock> clock = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine that is running; asserts if none.
    static Engine& Current();
    static bool HasCurrent();

    Scene& scene() { return *m_scene; }
    Clock& clock() { return *m_clock; }

    /// The function that builds scene `index` (only 0 exists). Called by LoadScene.
    void SetSceneBuilder(std::function<void(Scene&)> builder) { m_builder = std::move(builder); }
    /// Loads scene 0 now (before the first frame) or at the end of the current frame.
    void LoadScene(int index);

    /// Runs one frame, reading real time from the clock.
    void Tick();
    /// Advances a ManualClock by `seconds` and runs one frame (tests, sim).
    void Step(double seconds);

    /// Adds a system; the engine does not own it.
    void AddSystem(EngineSystem* system);
    void RemoveSystem(EngineSystem* system);

    /// Tells every component the application was paused or resumed.
    void SetApplicationPaused(bool paused);

    /// True when the frame being run will be drawn or heard: some system said so at its start.
    /// Only then does presentation work run (PresentationComponent, presentation tweens);
    /// headless runs (sim, tests, benchmarks) present nothing and do the game's work alone.
    bool presentsFrame() const { return m_presentsFrame; }

    // --- Used by components and the scene ------------------------------------------------------
    void Invoke(Component* c, int index, float seconds);
    void CancelInvoke(const Component* c, std::string_view name, bool all);
    bool IsInvoking(const Component* c, std::string_view name, bool any) const;
    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutine(const Component* owner, RoutineHandle handle);
    void StopRoutinesOf(const Component* owner);
    void StopRoutinesOf(const GameObject* go);
    void ForgetObjects(const std::vector<GameObject*>& objects);
    void ForgetComponent(const Component* c);
    int routineCount() const;

private:
    void RunFixedSteps();
    void RunInvokes();
    void ResumeRoutines(bool fixedStep);
    bool ResumeOne(size_t index);
    /// Stops every routine `match` accepts (running ones are freed at their next wait).
    template <class Match>
    void StopRoutinesWhere(Match match);
    void DoLoadScene();

    struct Invocation {
        Ref<Component> target;
        // The address the call was made for: compared first, so walks looking for one
        // component's calls check a handle only where the address matches.
        const Component* address;
        int index;
        int64_t dueNs;
        uint64_t seq;
    };
    struct RoutineEntry {
        Routine::Handle handle;
        Ref<Component> owner;
        const GameObject* ownerObject;
        uint64_t id;
        bool running = false;
        bool stopped = false;
    };

    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Scene> m_scene;
    std::function<void(Scene&)> m_builder;
    std::vector<EngineSystem*> m_systems;
    std::vector<Invocation> m_invokes;
    std::vector<Invocation> m_dueScratch;
    std::vector<RoutineEntry> m_routines;
    // No pending delayed call is due before this game time (a lower bound: calls cancelled
    // since it was worked out may have set it), so most frames skip the pass over them.
    int64_t m_nextInvokeNs = INT64_MAX;
    uint64_t m_invokeSeq = 0;
    uint64_t m_routineSeq = 0;
    int64_t m_lastRealNs = 0;
    int64_t m_fixedNs = 0;  // game time the fixed-step clock has reached
    bool m_loadPending = false;
    bool m_inFrame = false;
    bool m_sceneLoaded = false;
    bool m_presentsFrame = false;
    bool m_missedFrames = false;  // a frame ran unpresented since the last presented one
};

// Free functions in the names game code expects.
/// Builds a prefab into the current scene (see Scene::Instantiate).
GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
/// Destroys at the end of the frame, or `delaySeconds` of game time later.
void Destroy(Object* object, float delaySeconds = 0);

}  // namespace vorx
