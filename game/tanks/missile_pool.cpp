/*
 * Builds the missiles of each template ahead of time and hands out idle ones. For creates the pool
 * and fills it, and Launch looks for a free missile, undoes what the last flight changed, places
 * it and activates it. No call returns a missile: it counts as free again once it is inactive and
 * no longer being destroyed.
 */
#include "game/tanks/missile_pool.h"

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

namespace vorx {

// Only the first call reads the templates; while a pool exists, later calls return it whatever
// they pass.
MissilePool& MissilePool::For(Scene& scene, const Prefab& missile, const Prefab& areaMissile) {
    if (MissilePool* pool = Instance.get()) return *pool;
    GameObject* go = scene.CreateGameObject("MissilePool");
    auto* pool = go->AddComponent<MissilePool>();
    Instance = pool;
    pool->m_kinds.reserve(2);
    for (const Prefab* p : {&missile, &areaMissile}) {
        if (!*p || pool->KindOf(*p)) continue;
        Kind& kind = pool->m_kinds.emplace_back();
        // Templates are matched by address, so this one must outlive the pool, and a copy of it
        // would not be recognised.
        kind.prefab = p;
        kind.missiles.reserve(kMissilesPerTemplate);
        pool->Fill(kind, kMissilesPerTemplate);
    }
    return *pool;
}

void MissilePool::Fill(Kind& kind, int count) {
    Scene& scene = *gameObject()->scene();
    // Built inactive: nothing of a missile runs (nor enters the physics world) before a launch.
    Scene::BuildScope scope(scene);
    std::vector<Transform*> transforms;
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < count; ++i) {
        GameObject* go = (*kind.prefab)(scene);
        // An empty result ends the filling early, which Launch detects by the unchanged count.
        if (!go) return;
        go->SetActive(false);
        go->SetRecyclable(true);
        Missile m{go, {}, {}};
        transforms.clear();
        boxes.clear();
        go->GetComponentsInChildren(transforms, true);
        go->GetComponentsInChildren(boxes, true);
        for (Transform* t : transforms)
            m.scales.emplace_back(t, t->localScale());
        for (BoxCollider* b : boxes)
            m.boxes.emplace_back(b, b->size());
        kind.missiles.push_back(std::move(m));
    }
}

MissilePool::Kind* MissilePool::KindOf(const Prefab& prefab) {
    for (Kind& k : m_kinds)
        if (k.prefab == &prefab) return &k;
    return nullptr;
}

const MissilePool::Kind* MissilePool::KindOf(const Prefab& prefab) const {
    for (const Kind& k : m_kinds)
        if (k.prefab == &prefab) return &k;
    return nullptr;
}

bool MissilePool::Free(const Missile& m) {
    // In the air, or destroyed and waiting for the end of the frame to come back: not free.
    return !m.object->activeSelf() && !m.object->IsDestroying();
}

GameObject* MissilePool::Launch(const Prefab& prefab, Vec3 position, Quat rotation) {
    Kind* kind = KindOf(prefab);
    if (!kind) return Instantiate(prefab, position, rotation);
    const size_t n = kind->missiles.size();
    Missile* m = nullptr;
    for (size_t i = 0; i < n && !m; ++i)
        if (Free(kind->missiles[i])) m = &kind->missiles[i];
    if (!m) {
        if (!kind->warned) {
            Debug::LogWarning("Missile pool exhausted: building more missiles");
            kind->warned = true;
        }
        Fill(*kind, 1);
        if (kind->missiles.size() == n) return nullptr;  // the template built nothing
        // Taken only after Fill, whose push_back can move the vector's elements.
        m = &kind->missiles.back();
    }
    // Undone before activation, or launch changes would pile up: a visual swollen from 1 to 2.75
    // would start the next flight at that size.
    for (auto& [t, scale] : m->scales)
        t->SetLocalScale(scale);
    for (auto& [box, size] : m->boxes)
        box->SetSize(size);
    // Placed while still inactive, so the lifecycle starts at the muzzle rather than where the
    // last flight ended.
    m->object->transform()->SetPositionAndRotation(position, rotation);
    m->object->SetActive(true);
    return m->object;
}

int MissilePool::built(const Prefab& kind) const {
    const Kind* k = KindOf(kind);
    return k ? static_cast<int>(k->missiles.size()) : 0;
}

int MissilePool::inFlight(const Prefab& kind) const {
    const Kind* k = KindOf(kind);
    if (!k) return 0;
    int n = 0;
    // Includes missiles already destroyed but not yet handed back.
    for (const Missile& m : k->missiles)
        n += !Free(m);
    return n;
}

void MissilePool::OnDestroy() {
    // The missiles go with the scene.
    m_kinds.clear();
}

}  // namespace vorx
