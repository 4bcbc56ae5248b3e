#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace vorx {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine(std::unique_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()),
      m_scene(std::make_unique<Scene>()) {
    VORX_ASSERT(!g_current && "only one Engine may run at a time");
    g_current = this;
    m_invokes.reserve(128);
    m_dueScratch.reserve(64);
    m_routines.reserve(64);
    // Time starts afresh with every engine (tests build many in one process).
    Time::s = Time::State{};
    m_lastRealNs = m_clock->NowNs();
}

Engine::~Engine() {
    for (EngineSystem* s : m_systems)
        s->SceneUnloading();
    m_scene->Clear();
    for (auto& r : m_routines)
        if (r.handle) r.handle.destroy();
    m_routines.clear();
    g_current = nullptr;
}

Engine& Engine::Current() {
    VORX_ASSERT(g_current && "no Engine is running");
    return *g_current;
}

bool Engine::HasCurrent() {
    return g_current != nullptr;
}

void Engine::AddSystem(EngineSystem* system) {
    m_systems.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) {
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
}

void Engine::LoadScene(int index) {
    VORX_ASSERT(index == 0 && "the game has one scene");
    if (index != 0) return;
    if (m_inFrame) {
        m_loadPending = true;  // at the end of this frame
        return;
    }
    DoLoadScene();
}

void Engine::DoLoadScene() {
    m_loadPending = false;
    if (m_sceneLoaded) {
        for (EngineSystem* s : m_systems)
            s->SceneUnloading();
        m_scene->Clear();
        for (auto& r : m_routines)
            if (r.handle) r.handle.destroy();
        m_routines.clear();
        m_invokes.clear();
        m_nextInvokeNs = INT64_MAX;
    }
    m_sceneLoaded = true;
    if (m_builder) {
        Scene::BuildScope scope(*m_scene);
        m_builder(*m_scene);
    }
    for (EngineSystem* s : m_systems)
        s->SceneLoaded(*m_scene);
}

void Engine::Step(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(m_clock.get());
    VORX_ASSERT(manual && "Step() needs a ManualClock");
    if (manual) manual->Advance(seconds);
    Tick();
}

void Engine::SetApplicationPaused(bool paused) {
    m_scene->SendApplicationPause(paused);
}

void Engine::Tick() {
    Time::State& t = Time::s;
    m_inFrame = true;

    // Clocks: real time straight from the clock; unscaled frame time capped; game time scaled.
    int64_t now = m_clock->NowNs();
    int64_t realDelta = std::max<int64_t>(0, now - m_lastRealNs);
    m_lastRealNs = now;
    t.realNs = now;
    int64_t capNs = SecondsToNs(std::max(t.maximumDeltaTime, t.fixedDeltaTime));
    int64_t unscaledDelta = std::min(realDelta, capNs);
    // Rounded like every other seconds-to-nanoseconds step, so scaled time does not drift behind.
    int64_t gameDelta =
        t.timeScale == 1.0f
            ? unscaledDelta
            : std::llround(static_cast<double>(unscaledDelta) * static_cast<double>(t.timeScale));
    t.unscaledNs += unscaledDelta;
    t.gameNs += gameDelta;
    t.unscaledDeltaTime = static_cast<float>(unscaledDelta * 1e-9);
    t.deltaTime = static_cast<float>(gameDelta * 1e-9);
    ++t.frameCount;

    // Presentation runs only in frames that will be drawn or heard; the first one after
    // frames nobody saw brings the picture up to date before anything moves.
    m_presentsFrame = false;
    for (const EngineSystem* s : m_systems)
        m_presentsFrame = m_presentsFrame || s->PresentsFrame();

    m_scene->FlushStarts();
    if (m_presentsFrame && m_missedFrames) m_scene->CatchUpPresentation();
    m_missedFrames = !m_presentsFrame;
    RunFixedSteps();
    RunInvokes();
    m_scene->FlushStarts();
    m_scene->RunUpdate(m_presentsFrame);
    m_scene->FlushStarts();
    ResumeRoutines(false);
    for (EngineSystem* s : m_systems)
        s->FrameStep(t.deltaTime, t.unscaledDeltaTime);
    m_scene->FlushStarts();
    m_scene->RunLateUpdate(m_presentsFrame);
    m_scene->ProcessDestroyed();
    if (m_loadPending) DoLoadScene();
    for (EngineSystem* s : m_systems)
        s->Render();
    m_inFrame = false;
}

void Engine::RunFixedSteps() {
    Time::State& t = Time::s;
    int64_t stepNs = SecondsToNs(t.fixedDeltaTime);
    if (stepNs <= 0) return;
    float frameDelta = t.deltaTime;
    float frameUnscaled = t.unscaledDeltaTime;
    // The fixed clock catches up with game time; a backlog beyond the frame cap was already
    // dropped when game time was advanced.
    while (m_fixedNs + stepNs <= t.gameNs) {
        m_fixedNs += stepNs;
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        t.unscaledDeltaTime = t.timeScale > 0 ? t.fixedDeltaTime / t.timeScale : 0;
        m_scene->FlushStarts();
        m_scene->RunFixedUpdate(m_presentsFrame);
        for (EngineSystem* s : m_systems)
            s->FixedStep(t.fixedDeltaTime);
        ResumeRoutines(true);
        t.inFixedStep = false;
    }
    t.deltaTime = frameDelta;
    t.unscaledDeltaTime = frameUnscaled;
}

// --- Delayed calls ---------------------------------------------------------------------------

void Engine::Invoke(Component* c, int index, float seconds) {
    int64_t delay = SecondsToNs(std::max(0.0f, seconds));
    const int64_t due = Time::gameNs() + delay;
    m_invokes.push_back({c, c, index, due, ++m_invokeSeq});
    m_nextInvokeNs = std::min(m_nextInvokeNs, due);
    if (c) {
        ++c->m_pendingInvokes;
        ++c->m_invokables[static_cast<size_t>(index)].pending;
    }
}

void Engine::CancelInvoke(const Component* c, std::string_view name, bool all) {
    // Calls already taken out for this frame's batch are cancelled in place.
    for (Invocation& inv : m_dueScratch) {
        Component* t = inv.target.get();
        if (t == c && inv.index >= 0 &&
            (all || t->m_invokables[static_cast<size_t>(inv.index)].name == name))
            inv.index = -1;
    }
    if (!c || c->m_pendingInvokes == 0) return;
    std::erase_if(m_invokes, [&](const Invocation& inv) {
        if (inv.address != c) return false;
        Component* t = inv.target.get();
        if (!t) return true;
        Component::InvokeEntry& entry = t->m_invokables[static_cast<size_t>(inv.index)];
        if (!all && entry.name != name) return false;
        --t->m_pendingInvokes;
        --entry.pending;
        return true;
    });
}

bool Engine::IsInvoking(const Component* c, std::string_view name, bool any) const {
    // The counts follow every call made, cancelled, taken out to run or forgotten.
    if (!c || c->m_pendingInvokes == 0) return false;
    if (any) return true;
    const int index = c->FindInvokable(name);
    return index >= 0 && c->m_invokables[static_cast<size_t>(index)].pending > 0;
}

void Engine::RunInvokes() {
    int64_t now = Time::gameNs();
    if (now < m_nextInvokeNs) return;  // nothing is due yet
    // Take the due calls out first (each entry is cleared before it runs, so it may re-arm
    // itself), then run them in due order, ties in scheduling order.
    m_dueScratch.clear();
    int64_t next = INT64_MAX;
    size_t w = 0;
    for (size_t r = 0; r < m_invokes.size(); ++r) {
        Invocation& inv = m_invokes[r];
        if (!inv.target) continue;
        if (inv.dueNs <= now) {
            --inv.target->m_pendingInvokes;
            --inv.target->m_invokables[static_cast<size_t>(inv.index)].pending;
            m_dueScratch.push_back(inv);
        } else {
            next = std::min(next, inv.dueNs);
            m_invokes[w++] = inv;
        }
    }
    m_invokes.resize(w);
    // Calls made while the batch runs lower it again.
    m_nextInvokeNs = next;
    std::sort(m_dueScratch.begin(), m_dueScratch.end(), [](const auto& a, const auto& b) {
        return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.seq < b.seq;
    });
    for (size_t i = 0; i < m_dueScratch.size(); ++i) {
        Invocation inv = m_dueScratch[i];
        Component* c = inv.target.get();
        // A call cancelled by an earlier one of this batch reads index -1 (see CancelInvoke).
        if (!c || c->IsDestroying() || inv.index < 0) continue;
        c->RunInvokable(inv.index);
    }
    m_dueScratch.clear();
}

// --- Routines -------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (!owner || !owner->gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object is inactive");
        h.destroy();
        return {};
    }
    uint64_t id = ++m_routineSeq;
    m_routines.push_back({h, owner, owner->gameObject(), id});
    // Runs at once up to its first wait.
    ResumeOne(m_routines.size() - 1);
    return {id};
}

bool Engine::ResumeOne(size_t index) {
    // Entries may move while the routine runs (it may start others): work by id.
    uint64_t id = m_routines[index].id;
    Routine::Handle h = m_routines[index].handle;
    m_routines[index].running = true;
    h.promise().wait = WaitKind::None;
    h.resume();
    auto it = std::find_if(m_routines.begin(), m_routines.end(),
                           [id](const RoutineEntry& e) { return e.id == id; });
    if (it == m_routines.end()) return false;
    it->running = false;
    if (h.done() || it->stopped) {
        h.destroy();
        m_routines.erase(it);
        return false;
    }
    return true;
}

void Engine::ResumeRoutines(bool fixedStep) {
    int64_t gameNow = Time::gameNs();
    int64_t realNow = Time::realNs();
    uint64_t frame = Time::frameCount();
    // Only routines present at the start of the pass are considered; ones started during it
    // already ran up to their first wait.
    uint64_t lastId = m_routineSeq;
    for (size_t i = 0; i < m_routines.size();) {
        RoutineEntry& e = m_routines[i];
        if (e.id > lastId || e.running) {
            ++i;
            continue;
        }
        if (e.stopped || !e.owner) {
            e.handle.destroy();
            m_routines.erase(m_routines.begin() + static_cast<long>(i));
            continue;
        }
        // A WaitUntil predicate may start or stop routines: keep the id, not the entry.
        const uint64_t id = e.id;
        auto& p = e.handle.promise();
        const bool until = p.wait == WaitKind::Until;
        bool ready = false;
        switch (p.wait) {
            case WaitKind::FixedStep:
                ready = fixedStep;
                break;
            case WaitKind::NextFrame:
                ready = !fixedStep && frame > p.yieldFrame;
                break;
            case WaitKind::GameTime:
                ready = !fixedStep && gameNow >= p.deadlineNs;
                break;
            case WaitKind::RealTime:
                ready = !fixedStep && realNow >= p.deadlineNs;
                break;
            case WaitKind::Until:
                ready = !fixedStep && (*p.until)();
                break;
            case WaitKind::None:
                ready = !fixedStep;
                break;
        }
        if (until) {
            auto it = std::find_if(m_routines.begin(), m_routines.end(),
                                   [id](const RoutineEntry& r) { return r.id == id; });
            if (it == m_routines.end() || it->stopped) {
                // Stopped by its own predicate: the next pass frees it.
                size_t next = 0;
                while (next < m_routines.size() && m_routines[next].id <= id)
                    ++next;
                i = next;
                continue;
            }
            i = static_cast<size_t>(it - m_routines.begin());
        }
        if (!ready) {
            ++i;
            continue;
        }
        ResumeOne(i);
        // Continue after the resumed entry, wherever it (or its removal) left the list.
        size_t next = 0;
        while (next < m_routines.size() && m_routines[next].id <= id)
            ++next;
        i = next;
    }
}

template <class Match>
void Engine::StopRoutinesWhere(Match match) {
    for (size_t i = 0; i < m_routines.size();) {
        RoutineEntry& e = m_routines[i];
        if (!match(e)) {
            ++i;
        } else if (e.running) {
            e.stopped = true;  // freed when it next suspends
            ++i;
        } else {
            e.handle.destroy();
            m_routines.erase(m_routines.begin() + static_cast<long>(i));
        }
    }
}

void Engine::StopRoutine(const Component* owner, RoutineHandle handle) {
    StopRoutinesWhere(
        [&](const RoutineEntry& e) { return e.id == handle.id && e.owner.get() == owner; });
}

void Engine::StopRoutinesOf(const Component* owner) {
    // Routines whose owner is already gone go too.
    StopRoutinesWhere([owner](const RoutineEntry& e) {
        return e.owner.get() == owner || (!e.owner && !e.running);
    });
}

void Engine::StopRoutinesOf(const GameObject* go) {
    StopRoutinesWhere([go](const RoutineEntry& e) { return e.ownerObject == go; });
}

void Engine::ForgetObjects(const std::vector<GameObject*>& objects) {
    for (const GameObject* go : objects) {
        StopRoutinesOf(go);
        for (const auto& c : go->components())
            ForgetComponent(c.get());
    }
}

void Engine::ForgetComponent(const Component* c) {
    if (c && c->m_pendingInvokes > 0) {
        std::erase_if(m_invokes, [c](const Invocation& inv) {
            return inv.address == c && inv.target.get() == c;
        });
        // None of its calls is left (a recycled component starts again from none).
        auto* mutableC = const_cast<Component*>(c);
        mutableC->m_pendingInvokes = 0;
        for (Component::InvokeEntry& entry : mutableC->m_invokables)
            entry.pending = 0;
    }
    StopRoutinesOf(c);
}

int Engine::routineCount() const {
    return static_cast<int>(m_routines.size());
}

// --- Free functions ---------------------------------------------------------------------------

GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, Transform* parent) {
    return Engine::Current().scene().Instantiate(prefab, position, rotation, parent);
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    return Engine::Current().scene().Instantiate(prefab, parent);
}

void Destroy(Object* object, float delaySeconds) {
    Engine::Current().scene().Destroy(object, delaySeconds);
}

}  // namespace vorx
