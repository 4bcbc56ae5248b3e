#pragma once
// Base of every behaviour attached to a GameObject.
//
// Lifecycle (enforced by the engine, see engine.h): Awake once when the object first becomes
// active in the hierarchy; OnEnable/OnDisable on every real change of "active and enabled";
// Start exactly once, just before the component's first FixedUpdate/Update, and only while
// enabled; OnDestroy when the object or component is freed at the end of a frame.
// A hook costs nothing unless overridden: only overriding components join the per-frame lists.

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace vorx {

class GameObject;
class Transform;
class Collider;
struct Collision;

/// Which per-frame hooks a component type overrides (worked out at compile time).
enum HookBits : uint8_t {
    kHookFixedUpdate = 1 << 0,
    kHookUpdate = 1 << 1,
    kHookLateUpdate = 1 << 2,
    // Physics Stay messages go out every step while a pair touches; objects with no component
    // that listens are skipped.
    kHookCollisionStay = 1 << 3,
    kHookTriggerStay = 1 << 4,
    // A PresentationComponent: its per-frame hooks run only in frames that are drawn.
    kHookPresentation = 1 << 5,
};

namespace detail {
template <class M>
struct MemberClass;
template <class C>
struct MemberClass<void (C::*)()> {
    using type = C;
};
}  // namespace detail

class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const { return m_ownTransform; }

    /// The enabled flag; a disabled component gets no Start and no updates.
    bool enabled() const { return m_enabled; }
    /// Enables or disables; calls OnEnable/OnDisable when the effective state changes.
    /// Disabling does not stop the component's routines or pending delayed calls.
    void SetEnabled(bool value);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return m_enabled && m_objectActive && !IsDestroying(); }
    /// HookBits of this component's type (0 for the Transform).
    uint8_t hookMask() const { return m_hooks; }

    // Lifecycle hooks; empty by default.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    // Physics messages; delivered after the physics step, also to disabled components.
    virtual void OnCollisionEnter(const Collision& /*c*/) {}
    virtual void OnCollisionStay(const Collision& /*c*/) {}
    virtual void OnCollisionExit(const Collision& /*c*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    // Named delayed calls on game time. Names must be registered first (RegisterInvoke).
    /// Runs the registered function `name` after `seconds` of game time (negative acts as 0).
    /// Pending calls survive deactivation; only CancelInvoke or destruction removes them.
    void Invoke(std::string_view name, float seconds);
    /// Cancels every pending call of this component.
    void CancelInvoke();
    /// Cancels the pending calls named `name`.
    void CancelInvoke(std::string_view name);
    /// True when a call named `name` is pending on this component.
    bool IsInvoking(std::string_view name) const;
    /// True when any call is pending on this component.
    bool IsInvoking() const;

    // Routines (C++20 coroutines), resumed after Update.
    /// Runs `routine` at once up to its first wait. Fails (logs, starts nothing) on an inactive
    /// object. Routines stop when the object is deactivated or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    /// Stops one routine started by this component.
    void StopCoroutine(RoutineHandle handle);
    /// Stops every routine started by this component; safe from inside one of them.
    void StopAllCoroutines();

protected:
    Component() = default;

    /// Registers member function `Fn` under `name` for Invoke, e.g.
    /// `RegisterInvoke<&PlayerBase::ScaleUp>("ScaleUp")`. Call once, in the constructor.
    /// Virtual functions dispatch as usual.
    template <auto Fn>
    void RegisterInvoke(std::string_view name) {
        using Class = typename detail::MemberClass<decltype(Fn)>::type;
        m_invokables.push_back(
            {name, [](Component* self) { (static_cast<Class*>(self)->*Fn)(); }, 0});
    }

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;

    struct InvokeEntry {
        std::string_view name;
        void (*call)(Component*);
        int pending = 0;  // calls of this name in the engine's list
    };
    int FindInvokable(std::string_view name) const;
    void RunInvokable(int index) { m_invokables[index].call(this); }

    GameObject* m_gameObject = nullptr;
    Transform* m_ownTransform = nullptr;  // its object's, kept here: read far more than changed
    std::vector<InvokeEntry> m_invokables;
    uint8_t m_hooks = 0;                    // HookBits this type overrides
    int m_listIndex[4] = {-1, -1, -1, -1};  // position in the scene's per-hook lists
    bool m_enabled = true;
    bool m_objectActive = false;  // its object's activeInHierarchy, kept here for the hot checks
    bool m_awoken = false;
    bool m_started = false;
    bool m_onEnableCalled = false;  // OnEnable ran and OnDisable did not yet
    bool m_startPending = false;
    // Pending delayed calls of this component in the engine's list (each name's own count is in
    // its InvokeEntry), so asking needs no walk, and cancelling with nothing pending skips it.
    int m_pendingInvokes = 0;
};

/// Base of components whose only output is what is drawn or heard: off-screen indicators,
/// camera smoothing, labels turned to the camera. The engine runs their FixedUpdate, Update and
/// LateUpdate only in frames that will be drawn or heard (Engine::presentsFrame), so headless runs
/// do the game's work alone; Awake, OnEnable, Start and the physics messages run as for any
/// component. Such a component must change nothing the game reads and must not draw from Random, or
/// a headless run would play differently from a drawn one.
class PresentationComponent : public Component {
public:
    /// Called in the first drawn frame after undrawn ones, before its fixed steps, on every
    /// started, active and enabled presentation component: bring what is shown up to date with
    /// the game (snap to the target, re-place from the current state).
    virtual void CatchUp() {}

protected:
    PresentationComponent() = default;
};

/// Compile-time check of which per-frame (and physics Stay) hooks T overrides.
template <class T>
constexpr uint8_t HookMaskOf() {
    uint8_t mask = 0;
    if constexpr (std::is_base_of_v<PresentationComponent, T>) mask |= kHookPresentation;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
        mask |= kHookFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
        mask |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
        mask |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionStay),
                                  decltype(&Component::OnCollisionStay)>)
        mask |= kHookCollisionStay;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), decltype(&Component::OnTriggerStay)>)
        mask |= kHookTriggerStay;
    return mask;
}

}  // namespace vorx
