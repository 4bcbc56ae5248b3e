#pragma once
// Base of everything the scene owns (objects and components), and the weak handle other code
// holds to them.
//
// The scene owns objects and components. Everyone else holds a Ref<T>: a generational handle that
// reads as null once its target has been destroyed (at the end of the frame Destroy was called
// in), so a stale handle can never reach freed memory.

#include <cstdint>
#include <type_traits>

namespace vorx {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    /// Unique per process, never 0 and never reused.
    int GetInstanceID() const { return m_instanceId; }
    /// True between Destroy() and the end of the frame that frees the object.
    bool IsDestroying() const { return m_destroying; }

protected:
    Object();

private:
    /// A new identity for a recycled object: the handles made so far read null, and it takes a
    /// new instance id.
    void Renew();

    template <class T>
    friend class Ref;
    friend class Scene;
    friend class GameObject;

    uint32_t m_slot;
    uint32_t m_generation;
    int m_instanceId;
    bool m_destroying = false;
};

namespace detail {
/// Generation held by each registry slot, indexed by slot. Repointed whenever the registry
/// grows; slots are never removed, so the slot of any handle ever set is in range.
extern const uint32_t* slotGenerations;
/// Generation currently held by a registry slot; a handle is live while it matches.
inline uint32_t SlotGeneration(uint32_t slot) {
    return slotGenerations[slot];
}
}  // namespace detail

/// Weak handle to a scene-owned object or component. Reads null once the target is freed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U>
    Ref(const Ref<U>& other) {
        Reset(static_cast<T*>(other.get()));
    }

    /// The target, or nullptr when it is gone or was never set.
    T* get() const {
        if (!m_ptr || detail::SlotGeneration(m_slot) != m_generation) return nullptr;
        return m_ptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }

    void Reset(T* target = nullptr) {
        m_ptr = target;
        if (target) {
            const Object* o = target;
            m_slot = o->m_slot;
            m_generation = o->m_generation;
        } else {
            m_slot = 0;
            m_generation = 0;
        }
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    /// Against a raw pointer to T or to a class derived from it (a bot compared with a tank
    /// handle): one exact overload, so no conversion of either side competes with it.
    template <class U>
    requires std::is_convertible_v<U*, const T*>
    friend bool operator==(const Ref& a, U* b) { return a.get() == static_cast<const T*>(b); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    T* m_ptr = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_generation = 0;
};

}  // namespace vorx
