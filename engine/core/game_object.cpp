/*
 * Keeps a game object's active state and component list consistent, and tells the scene or
 * transform about layer, activation and attachment changes.
 */
#include "engine/core/game_object.h"

#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace vorx {

void ObjectLayer::Changed() {
    if (m_owner && m_owner->m_transform) m_owner->m_transform->NoteWrite();
}

void GameObject::SetActive(bool value) {
    if (m_activeSelf == value) return;
    m_activeSelf = value;
    Transform* parent = m_transform->parent();
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy();
    // Propagation only acts on a real change; force the comparison by flipping the cached state.
    bool now = parentActive && value;
    // Under an inactive parent only the own flag changes, since the effective state stays false.
    if (now == m_activeInHierarchy) return;
    m_scene->PropagateActive(this, parentActive);
}

void GameObject::Attach(std::unique_ptr<Component> c, const void* typeKey) {
    Component* raw = c.get();
    raw->m_gameObject = this;
    raw->m_ownTransform = m_transform;
    raw->m_objectActive = m_activeInHierarchy;
    m_components.push_back(std::move(c));
    m_componentKeys.push_back(typeKey);
    // Comes last so the scene receives a component whose links and active flag are already set.
    m_scene->OnAttached(this, raw);
}

void GameObject::RemoveComponentAt(size_t index) {
    // Lookups pair both lists by index, so they must shrink together.
    m_components.erase(m_components.begin() + static_cast<long>(index));
    m_componentKeys.erase(m_componentKeys.begin() + static_cast<long>(index));
}

}  // namespace vorx
