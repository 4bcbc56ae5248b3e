#pragma once
// The scene: owns every GameObject and drives their lifecycle.
//
// Objects are created live (awoken and enabled at once) unless a BuildScope is open: prefabs and
// the scene builder assemble a whole hierarchy first, and the lifecycle runs when the scope
// closes, so Awake can find every child and component in place.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace vorx {

class Scene;

/// A prefab is a function that builds a hierarchy and returns its root.
using Prefab = std::function<GameObject*(Scene&)>;

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// Creates an object under `parent` (a root when null), last in the parent's child list.
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);

    /// Builds `prefab`, places its root at `position`/`rotation` (world) under `parent`, then runs
    /// Awake/OnEnable on the active part of the hierarchy. Start follows before its first update.
    GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);

    /// Destroys `object` (a GameObject with its children, or one component) at the end of the
    /// frame, or `delaySeconds` of game time later. Handles read null afterwards.
    void Destroy(Object* object, float delaySeconds = 0);

    /// Assembles a hierarchy without running the lifecycle; the lifecycle of everything built
    /// runs when the outermost scope closes.
    class BuildScope {
    public:
        explicit BuildScope(Scene& scene);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Scene& m_scene;
    };

    /// First component of type T in the scene, in creation order.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& go : m_objects)
            if (go && !go->IsDestroying() && (includeInactive || go->activeInHierarchy()))
                if (T* t = go->GetComponent<T>()) return t;
        return nullptr;
    }
    /// Every component of type T in the scene, in creation order.
    template <class T>
    void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        for (const auto& go : m_objects)
            if (go && !go->IsDestroying() && (includeInactive || go->activeInHierarchy()))
                if (T* t = go->GetComponent<T>()) out.push_back(t);
    }
    /// First object with this name, in creation order; nullptr if none.
    GameObject* Find(std::string_view name) const;

    /// Objects in creation order; entries may be null until the end of the frame.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return m_objects; }
    int objectCount() const { return m_liveCount; }

    // --- Engine side -------------------------------------------------------------------------
    /// Runs Start on every component waiting for it (called by the engine between stages).
    void FlushStarts();
    /// Calls the hook on every started, active and enabled component that overrides it;
    /// presentation components only when `drawn` (the frame will be drawn or heard).
    void RunFixedUpdate(bool drawn);
    void RunUpdate(bool drawn);
    void RunLateUpdate(bool drawn);
    /// Calls CatchUp on every started, active and enabled presentation component, in the order
    /// they were enabled.
    void CatchUpPresentation();
    /// Frees what Destroy marked, and what delayed destruction has made due.
    void ProcessDestroyed();
    /// Destroys everything (OnDisable, OnDestroy), as before a scene reload.
    void Clear();
    /// Delivers OnApplicationPause to every component.
    void SendApplicationPause(bool paused);

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    // kPresent holds every enabled presentation component, whatever hooks it overrides.
    enum List { kFixed = 0, kUpdate = 1, kLate = 2, kPresent = 3 };
    static constexpr int kListCount = 4;

    // Lifecycle plumbing.
    void Refresh(GameObject* go);  // run Awake/OnEnable/OnDisable as state demands
    void RefreshComponent(Component* c);
    void PropagateActive(GameObject* go, bool parentActive);
    void OnAttached(GameObject* go, Component* c);
    void Register(Component* c);
    void Unregister(Component* c);
    void RunList(List list, void (Component::*hook)(), bool drawn);
    void CompactList(List list);
    void DestroyNow(GameObject* go);
    void DestroySubtree(GameObject* root, std::vector<GameObject*>& subtree);
    void Recycle(GameObject* root, const std::vector<GameObject*>& subtree);
    void DestroyComponentNow(Component* c);
    void CollectSubtree(GameObject* go, std::vector<GameObject*>& out);
    void FreeObject(GameObject* go);
    void EndBuild();

    std::vector<std::unique_ptr<GameObject>> m_objects;
    int m_liveCount = 0;
    std::vector<Component*> m_lists[kListCount];
    bool m_listDirty[kListCount] = {false, false, false, false};
    std::vector<Ref<Component>> m_pendingStart;
    std::vector<Ref<Object>> m_pendingDestroy;
    std::vector<Ref<Object>> m_destroyBatch;  // the batch ProcessDestroyed is working through
    static constexpr size_t kNoGap = static_cast<size_t>(-1);
    size_t m_firstGap = kNoGap;  // lowest index of m_objects freed since the last compaction
    struct Delayed {
        Ref<Object> target;
        int64_t dueNs;
    };
    std::vector<Delayed> m_delayedDestroy;
    std::vector<GameObject*> m_buildRoots;  // objects created while a BuildScope is open
    int m_buildDepth = 0;
    bool m_clearing = false;
    std::vector<GameObject*> m_scratch;
    std::vector<GameObject*> m_subtree;  // the subtree DestroyNow works through
    bool m_subtreeInUse = false;
};

}  // namespace vorx
