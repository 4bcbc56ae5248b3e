#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace vorx {

Scene::Scene() {
    for (auto& l : m_lists)
        l.reserve(256);
    m_pendingStart.reserve(256);
    // The destruction queues keep their room, so destroying in a frame allocates nothing.
    m_pendingDestroy.reserve(256);
    m_destroyBatch.reserve(256);
    m_delayedDestroy.reserve(256);
    m_scratch.reserve(64);
    m_subtree.reserve(64);
}

Scene::~Scene() {
    Clear();
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    raw->name = std::move(name);
    raw->m_scene = this;
    raw->m_sceneIndex = static_cast<int>(m_objects.size());
    m_objects.push_back(std::move(go));
    ++m_liveCount;

    auto t = std::unique_ptr<Transform>(new Transform());
    t->m_gameObject = raw;
    t->m_ownTransform = t.get();
    raw->m_transform = t.get();
    // Room for the components most objects get (a building has five), so adding them does
    // not reallocate both lists again and again.
    constexpr size_t kComponentsReserved = 6;
    raw->m_components.reserve(kComponentsReserved);
    raw->m_componentKeys.reserve(kComponentsReserved);
    raw->m_components.push_back(std::move(t));
    raw->m_componentKeys.push_back(detail::TypeKey<Transform>());

    if (parent) {
        raw->m_transform->m_parent = parent;
        parent->m_children.push_back(raw->m_transform);
        parent->TouchForNewChild();
    }
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy();
    raw->SetActiveInHierarchy(parentActive);

    // Inside a build, the lifecycle waits for the scope to close; an object under a parent that
    // is still being built waits with it.
    bool building = m_buildDepth > 0 || (parent && !parent->gameObject()->m_live);
    if (building) {
        if (m_buildDepth > 0) m_buildRoots.push_back(raw);
    } else {
        raw->m_live = true;
    }
    return raw;
}

GameObject* Scene::Instantiate(const Prefab& prefab, Vec3 position, Quat rotation,
                               Transform* parent) {
    GameObject* root = nullptr;
    {
        BuildScope scope(*this);
        root = prefab(*this);
        if (!root) return nullptr;
        if (parent) root->transform()->SetParent(parent, false);
        root->transform()->SetPositionAndRotation(position, rotation);
    }
    return root;
}

GameObject* Scene::Instantiate(const Prefab& prefab, Transform* parent) {
    GameObject* root = nullptr;
    {
        BuildScope scope(*this);
        root = prefab(*this);
        if (!root) return nullptr;
        if (parent) root->transform()->SetParent(parent, false);
    }
    return root;
}

Scene::BuildScope::BuildScope(Scene& scene) : m_scene(scene) {
    ++m_scene.m_buildDepth;
}

Scene::BuildScope::~BuildScope() {
    if (--m_scene.m_buildDepth == 0) m_scene.EndBuild();
}

void Scene::EndBuild() {
    // Everything built becomes live first, so Awake of one object may reach any other.
    std::vector<GameObject*> built;
    built.swap(m_buildRoots);
    for (GameObject* go : built) {
        if (!go) continue;
        go->m_live = true;
    }
    // Then the lifecycle runs in creation order (parents are created before their children).
    for (size_t i = 0; i < built.size(); ++i) {
        GameObject* go = built[i];
        if (go && !go->IsDestroying()) Refresh(go);
    }
}

GameObject* Scene::Find(std::string_view name) const {
    for (const auto& go : m_objects)
        if (go && !go->IsDestroying() && go->name == name) return go.get();
    return nullptr;
}

// --- Lifecycle -------------------------------------------------------------------------------

void Scene::OnAttached(GameObject* go, Component* c) {
    if (go->m_live) RefreshComponent(c);
}

void Scene::Refresh(GameObject* go) {
    // Index loops: hooks may add components.
    for (size_t i = 0; i < go->m_components.size(); ++i)
        RefreshComponent(go->m_components[i].get());
}

void Scene::RefreshComponent(Component* c) {
    GameObject* go = c->m_gameObject;
    if (!go->m_live || c->IsDestroying() || m_clearing) return;
    if (go->m_activeInHierarchy && !c->m_awoken) {
        c->m_awoken = true;
        c->Awake();
    }
    // Awake may have changed the state: read it again.
    bool want = go->m_activeInHierarchy && c->m_enabled && !c->IsDestroying();
    if (want && !c->m_onEnableCalled) {
        c->m_onEnableCalled = true;
        Register(c);
        if (!c->m_started && !c->m_startPending) {
            c->m_startPending = true;
            m_pendingStart.push_back(c);
        }
        c->OnEnable();
    } else if (!want && c->m_onEnableCalled) {
        c->m_onEnableCalled = false;
        Unregister(c);
        c->OnDisable();
    }
}

void Scene::PropagateActive(GameObject* go, bool parentActive) {
    bool now = parentActive && go->m_activeSelf;
    if (now == go->m_activeInHierarchy) return;
    go->SetActiveInHierarchy(now);
    if (go->m_live) {
        if (!now) Engine::Current().StopRoutinesOf(go);
        Refresh(go);
    }
    // A hook above may have flipped the state again; children follow what stands now.
    for (int i = 0; i < go->m_transform->childCount(); ++i)
        PropagateActive(go->m_transform->GetChild(i)->gameObject(), go->m_activeInHierarchy);
}

void Scene::Register(Component* c) {
    static constexpr uint8_t kBits[kListCount] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate,
                                                  kHookPresentation};
    for (int l = 0; l < kListCount; ++l) {
        if (!(c->m_hooks & kBits[l]) || c->m_listIndex[l] >= 0) continue;
        c->m_listIndex[l] = static_cast<int>(m_lists[l].size());
        m_lists[l].push_back(c);
    }
}

void Scene::Unregister(Component* c) {
    for (int l = 0; l < kListCount; ++l) {
        int idx = c->m_listIndex[l];
        if (idx < 0) continue;
        m_lists[l][idx] = nullptr;  // compacted after the stage, keeping order
        c->m_listIndex[l] = -1;
        m_listDirty[l] = true;
    }
}

void Scene::CompactList(List list) {
    if (!m_listDirty[list]) return;
    auto& v = m_lists[list];
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r) {
        if (!v[r]) continue;
        v[r]->m_listIndex[list] = static_cast<int>(w);
        v[w++] = v[r];
    }
    v.resize(w);
    m_listDirty[list] = false;
}

void Scene::FlushStarts() {
    // Index loop: Start may enable components that want a Start of their own.
    for (size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = m_pendingStart[i].get();
        if (!c) continue;
        c->m_startPending = false;
        if (c->m_started || !c->isActiveAndEnabled() || c->IsDestroying()) continue;
        c->m_started = true;
        c->Start();
    }
    m_pendingStart.clear();
}

void Scene::RunList(List list, void (Component::*hook)(), bool drawn) {
    auto& v = m_lists[list];
    // In a frame nobody will see, what only changes the picture waits (see CatchUpPresentation).
    const uint8_t skip = drawn ? 0 : kHookPresentation;
    // Only the components listed when the pass begins: those enabled during it are appended
    // and wait for the next pass. A component switched off and on again here is appended anew,
    // and must neither run twice nor keep the pass going.
    const size_t count = v.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = v[i];
        if (!c || !c->m_started || (c->m_hooks & skip) || c->IsDestroying()) continue;
        (c->*hook)();
    }
    CompactList(list);
}

void Scene::RunFixedUpdate(bool drawn) {
    RunList(kFixed, &Component::FixedUpdate, drawn);
}
void Scene::RunUpdate(bool drawn) {
    RunList(kUpdate, &Component::Update, drawn);
}
void Scene::RunLateUpdate(bool drawn) {
    RunList(kLate, &Component::LateUpdate, drawn);
}
void Scene::CatchUpPresentation() {
    auto& v = m_lists[kPresent];
    const size_t count = v.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = v[i];
        if (!c || !c->m_started || c->IsDestroying()) continue;
        static_cast<PresentationComponent*>(c)->CatchUp();
    }
    CompactList(kPresent);
}

void Scene::SendApplicationPause(bool paused) {
    for (size_t i = 0; i < m_objects.size(); ++i) {
        GameObject* go = m_objects[i].get();
        if (!go || go->IsDestroying() || !go->m_live) continue;
        for (size_t k = 0; k < go->m_components.size(); ++k)
            go->m_components[k]->OnApplicationPause(paused);
    }
}

// --- Destruction ------------------------------------------------------------------------------

void Scene::Destroy(Object* object, float delaySeconds) {
    if (!object || object->IsDestroying()) return;
    if (dynamic_cast<Transform*>(object)) {
        VORX_ASSERT(!"a Transform cannot be destroyed on its own: destroy its GameObject");
        return;
    }
    if (delaySeconds > 0) {
        m_delayedDestroy.push_back({object, Time::gameNs() + SecondsToNs(delaySeconds)});
        return;
    }
    object->m_destroying = true;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // The whole subtree goes: mark it so lookups skip it for the rest of the frame.
        m_scratch.clear();
        CollectSubtree(go, m_scratch);
        for (GameObject* g : m_scratch) {
            g->m_destroying = true;
        }
    }
    m_pendingDestroy.push_back(object);
}

void Scene::ProcessDestroyed() {
    // Delayed destruction that has come due joins this frame's list.
    int64_t now = Time::gameNs();
    for (size_t i = 0; i < m_delayedDestroy.size();) {
        if (m_delayedDestroy[i].dueNs <= now) {
            Object* o = m_delayedDestroy[i].target.get();
            m_delayedDestroy.erase(m_delayedDestroy.begin() + static_cast<long>(i));
            if (o) Destroy(o, 0);
        } else {
            ++i;
        }
    }
    // OnDestroy may destroy more: loop until nothing is left.
    while (!m_pendingDestroy.empty()) {
        m_destroyBatch.swap(m_pendingDestroy);
        for (auto& ref : m_destroyBatch) {
            Object* o = ref.get();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyNow(go);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyComponentNow(c);
        }
        m_destroyBatch.clear();
    }
    // Keep creation order; close the gaps left by freed objects, from the first gap on (most
    // frames free nothing and leave the list alone).
    if (m_firstGap >= m_objects.size()) return;
    size_t w = m_firstGap;
    for (size_t r = m_firstGap; r < m_objects.size(); ++r) {
        if (!m_objects[r]) continue;
        if (w != r) m_objects[w] = std::move(m_objects[r]);
        m_objects[w]->m_sceneIndex = static_cast<int>(w);
        ++w;
    }
    m_objects.resize(w);
    m_firstGap = kNoGap;
}

void Scene::CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (int i = 0; i < go->m_transform->childCount(); ++i)
        CollectSubtree(go->m_transform->GetChild(i)->gameObject(), out);
}

void Scene::DestroyNow(GameObject* root) {
    // A hook destroying more only queues it, so the shared list is free here; should that ever
    // change, a nested call makes a list of its own.
    if (m_subtreeInUse) {
        std::vector<GameObject*> own;
        DestroySubtree(root, own);
        return;
    }
    m_subtreeInUse = true;
    m_subtree.clear();
    DestroySubtree(root, m_subtree);
    m_subtree.clear();
    m_subtreeInUse = false;
}

void Scene::DestroySubtree(GameObject* root, std::vector<GameObject*>& subtree) {
    CollectSubtree(root, subtree);
    Engine& engine = Engine::Current();
    for (GameObject* go : subtree) {
        engine.StopRoutinesOf(go);
        for (size_t i = 0; i < go->m_components.size(); ++i) {
            Component* c = go->m_components[i].get();
            if (c->m_onEnableCalled) {
                c->m_onEnableCalled = false;
                Unregister(c);
                c->OnDisable();
            }
        }
    }
    if (root->m_recyclable && !m_clearing) {
        engine.ForgetObjects(subtree);
        Recycle(root, subtree);
        return;
    }
    for (GameObject* go : subtree)
        for (size_t i = 0; i < go->m_components.size(); ++i) {
            Component* c = go->m_components[i].get();
            c->m_destroying = true;
            if (c->m_awoken) c->OnDestroy();
        }
    engine.ForgetObjects(subtree);
    if (Transform* p = root->m_transform->m_parent) p->RemoveChild(root->m_transform);
    // Children first, so no freed parent is ever reachable from a live child.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        FreeObject(*it);
}

void Scene::Recycle(GameObject* root, const std::vector<GameObject*>& subtree) {
    // Everything went through OnDisable; now the object turns into a fresh inactive one, under
    // new handles, so nothing that held the old one can reach it again.
    for (GameObject* go : subtree) {
        go->m_destroying = false;
        go->SetActiveInHierarchy(false);
        go->Renew();
        for (auto& c : go->m_components) {
            c->m_destroying = false;
            c->m_awoken = false;
            c->m_started = false;
            c->m_startPending = false;
            c->Renew();
        }
    }
    root->m_activeSelf = false;
}

void Scene::DestroyComponentNow(Component* c) {
    GameObject* go = c->m_gameObject;
    Engine::Current().StopRoutinesOf(c);
    if (c->m_onEnableCalled) {
        c->m_onEnableCalled = false;
        Unregister(c);
        c->OnDisable();
    }
    if (c->m_awoken) c->OnDestroy();
    Engine::Current().ForgetComponent(c);
    auto& comps = go->m_components;
    for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == c) {
            go->RemoveComponentAt(i);
            break;
        }
}

void Scene::FreeObject(GameObject* go) {
    for (int l = 0; l < kListCount; ++l)
        for (auto& c : go->m_components) {
            if (c->m_listIndex[l] >= 0) {
                m_lists[l][c->m_listIndex[l]] = nullptr;
                m_listDirty[l] = true;
            }
        }
    int idx = go->m_sceneIndex;
    VORX_ASSERT(idx >= 0 && m_objects[idx].get() == go);
    m_objects[idx].reset();
    m_firstGap = std::min(m_firstGap, static_cast<size_t>(idx));
    --m_liveCount;
}

void Scene::Clear() {
    m_clearing = true;
    // Roots first; each takes its subtree along.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        GameObject* go = m_objects[i].get();
        if (go && !go->m_transform->m_parent) {
            go->m_destroying = true;
            DestroyNow(go);
        }
    }
    m_objects.clear();
    m_firstGap = kNoGap;
    m_liveCount = 0;
    for (auto& l : m_lists)
        l.clear();
    m_pendingStart.clear();
    m_pendingDestroy.clear();
    m_delayedDestroy.clear();
    m_buildRoots.clear();
    m_clearing = false;
}

}  // namespace vorx
