#pragma once
// A node of the scene: a name, tag, layer, active flag, a Transform and a list of components.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Scene;
class Transform;

namespace detail {
template <class T>
struct TypeKeyOf {
    static inline char key = 0;  // only its address matters (writable: never merged with another)
};
/// A distinct address per component type, recorded when the component is added: an exact type
/// test without RTTI.
template <class T>
const void* TypeKey() {
    return &TypeKeyOf<T>::key;
}
/// For a base class or interface T: which concrete component types (by key) are a T. The
/// answer never changes, and a failing dynamic_cast compares type names, which is slow. A small
/// direct-mapped table per T; a clash only costs a dynamic_cast. Main thread only, like the scene.
template <class T>
struct KindCache {
    static constexpr size_t kSize = 32;
    static inline const void* keys[kSize] = {};
    static inline bool isA[kSize] = {};
    static size_t SlotOf(const void* key) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                   59);
    }
};
/// `c` as a T, or nullptr. `key` is the type key `c` was added with. Final component types are
/// told by their key alone; base classes and interfaces by the key's remembered answer, with one
/// dynamic_cast per concrete type to learn it.
template <class T>
T* CastComponent(const void* key, Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) {
        if (key == TypeKey<T>()) return static_cast<T*>(c);
        if constexpr (std::is_final_v<T>) return nullptr;
    }
    using Cache = KindCache<T>;
    const size_t slot = Cache::SlotOf(key);
    if (Cache::keys[slot] == key) {
        if (!Cache::isA[slot]) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c);  // a cross-cast to an interface
    }
    T* t = dynamic_cast<T*>(c);
    Cache::keys[slot] = key;
    Cache::isA[slot] = t != nullptr;
    return t;
}
}  // namespace detail

/// GameObject::layer: reads and assigns like an int. A change is reported to the systems that
/// track the object's transform (see Transform::TrackWrites), so physics refilters the object's
/// static colliders without reading every object's layer every step.
class ObjectLayer {
public:
    explicit ObjectLayer(GameObject* owner) : m_owner(owner) {}
    ObjectLayer(const ObjectLayer&) = default;
    operator int() const { return m_value; }
    ObjectLayer& operator=(int value) {
        if (value != m_value) {
            m_value = value;
            Changed();
        }
        return *this;
    }
    ObjectLayer& operator=(const ObjectLayer& other) { return *this = static_cast<int>(other); }

private:
    void Changed();

    GameObject* m_owner;
    int m_value = 0;
};

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    /// 0..31; physics queries and cameras filter by layer bit.
    ObjectLayer layer{this};

    Transform* transform() const { return m_transform; }
    Scene* scene() const { return m_scene; }

    /// The object's own flag.
    bool activeSelf() const { return m_activeSelf; }
    /// Active itself and all its ancestors.
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    /// Sets the own flag; OnEnable/OnDisable run on every component whose effective state
    /// changes, children included. Deactivation stops the routines of the affected components.
    void SetActive(bool value);

    /// A recyclable object (a pooled one) is not freed when destroyed: at the end of the frame
    /// it goes through OnDisable as a destroyed object does, every handle to it and to its
    /// components reads null, and it stays in the scene inactive, to be set up and activated
    /// again by its pool (Awake and Start run again then). A scene reload frees it.
    void SetRecyclable(bool value) { m_recyclable = value; }
    bool recyclable() const { return m_recyclable; }

    bool CompareTag(std::string_view t) const { return tag == t; }

    /// Adds a component. On a live active object it is awoken and enabled at once; inside a
    /// scene or prefab build it waits for the build to finish.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
        T* raw = c.get();
        raw->m_hooks = HookMaskOf<T>();
        Attach(std::move(c), detail::TypeKey<T>());
        return raw;
    }

    /// First component of type T on this object (Transform included); nullptr if none.
    template <class T>
    T* GetComponent() const {
        for (size_t i = 0; i < m_componentKeys.size(); ++i)
            if (T* t = detail::CastComponent<T>(m_componentKeys[i], m_components[i].get()))
                return t;
        return nullptr;
    }
    /// Every component of type T on this object, in order, appended to `out`.
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (size_t i = 0; i < m_componentKeys.size(); ++i)
            if (T* t = detail::CastComponent<T>(m_componentKeys[i], m_components[i].get()))
                out.push_back(t);
    }
    /// First T on this object or its descendants, depth first. Inactive children are skipped
    /// unless `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    /// Every T on this object and its descendants, depth first, appended to `out`.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    /// First T on this object or its ancestors.
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend class ObjectLayer;
    GameObject() = default;
    void Attach(std::unique_ptr<Component> c, const void* typeKey);
    void RemoveComponentAt(size_t index);
    /// Sets m_activeInHierarchy and the copy each component keeps of it.
    void SetActiveInHierarchy(bool active);

    Scene* m_scene = nullptr;
    Transform* m_transform = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
    std::vector<const void*> m_componentKeys;  // type key of each component, same order
    int m_sceneIndex = -1;                     // position in the scene's object list
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_live = false;  // built and awoken as needed; false while a prefab is being assembled
    bool m_recyclable = false;
};

inline void GameObject::SetActiveInHierarchy(bool active) {
    m_activeInHierarchy = active;
    for (const auto& c : m_components)
        c->m_objectActive = active;
}

}  // namespace vorx

#include "engine/core/transform.h"

namespace vorx {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (int i = 0; i < m_transform->childCount(); ++i)
        if (T* t =
                m_transform->GetChild(i)->gameObject()->GetComponentInChildren<T>(includeInactive))
            return t;
    return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    for (size_t i = 0; i < m_componentKeys.size(); ++i)
        if (T* t = detail::CastComponent<T>(m_componentKeys[i], m_components[i].get()))
            out.push_back(t);
    for (int i = 0; i < m_transform->childCount(); ++i)
        m_transform->GetChild(i)->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = m_transform; t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace vorx
