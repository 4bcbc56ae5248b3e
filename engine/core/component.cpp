/*
 * Forwards component requests to the owning scene or the current engine. Enabling goes through the
 * scene, while delayed calls and routines are kept by the engine under this component's pointer.
 * Invoke first turns the name into an index into m_invokables, so a name must be registered before
 * it is used.
 */
#include "engine/core/component.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace vorx {

Component::~Component() = default;

void Component::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    // The flag is stored first so the scene sees the new value; with no object or scene yet,
    // storing it is all that happens.
    if (m_gameObject && m_gameObject->scene()) m_gameObject->scene()->RefreshComponent(this);
}

int Component::FindInvokable(std::string_view name) const {
    for (size_t i = 0; i < m_invokables.size(); ++i)
        if (m_invokables[i].name == name) return static_cast<int>(i);
    return -1;
}

void Component::Invoke(std::string_view name, float seconds) {
    int index = FindInvokable(name);
    if (index < 0) {
        Debug::LogError("Trying to Invoke method: " + std::string(name) + " couldn't be called.");
        return;
    }
    // A component being destroyed schedules nothing, without an error; an unregistered name is
    // logged even then.
    if (IsDestroying()) return;
    Engine::Current().Invoke(this, index, seconds);
}

void Component::CancelInvoke() {
    Engine::Current().CancelInvoke(this, {}, true);
}

void Component::CancelInvoke(std::string_view name) {
    Engine::Current().CancelInvoke(this, name, false);
}

bool Component::IsInvoking(std::string_view name) const {
    return Engine::Current().IsInvoking(this, name, false);
}

bool Component::IsInvoking() const {
    return Engine::Current().IsInvoking(this, {}, true);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    return Engine::Current().StartRoutine(this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) {
    if (handle) Engine::Current().StopRoutine(this, handle);
}

void Component::StopAllCoroutines() {
    Engine::Current().StopRoutinesOf(this);
}

}  // namespace vorx
