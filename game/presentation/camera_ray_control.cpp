/*
 * Trigger enter and exit swap a building's material list with a one-slot list, matching the two
 * events by instance id. The lists circulate between the renderer, beforeMats and m_spares, so a
 * building gets its own materials back only through the exit that follows its enter.
 */
#include "game/presentation/camera_ray_control.h"

#include <utility>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

namespace vorx {
namespace {

constexpr const char* kBuildingTag = "dest";

// A trailing "-" marks a building that never turns see-through.
bool KeepsLook(const std::string& name) {
    return !name.empty() && name.back() == '-';
}

}  // namespace

// More than a camera's view ever holds at once; beyond it the lists grow.
constexpr size_t kExpectedAtOnce = 32;

// Fills the pool with empty lists that already have room for one material, so enters need no new
// list until 32 are in use.
CameraRayControl::CameraRayControl() {
    beforeMats.reserve(kExpectedAtOnce);
    m_spares.resize(kExpectedAtOnce);
    for (std::vector<Material>& spare : m_spares)
        spare.reserve(1);
}

const CameraRayControl::Stored* CameraRayControl::Find(int instanceId) const {
    for (const Stored& s : beforeMats)
        if (s.instanceId == instanceId) return &s;
    return nullptr;
}

void CameraRayControl::OnTriggerEnter(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go->CompareTag(kBuildingTag)) return;
    const int id = go->GetInstanceID();
    // An id already stored must be skipped: a second enter would save the see-through list as the
    // building's own.
    if (Find(id) || go->layer != kSeeThroughLayer || KeepsLook(go->name)) return;
    MeshRenderer* renderer = go->GetComponent<MeshRenderer>();
    if (!renderer) return;
    std::vector<Material> fake;
    if (!m_spares.empty()) {
        fake = std::move(m_spares.back());
        m_spares.pop_back();
    }
    // Reuses the spare's capacity; a list made because the pool was empty allocates here.
    fake.assign(1, fakeMat);
    Stored& stored = beforeMats.emplace_back();
    stored.instanceId = id;
    stored.materials = std::exchange(renderer->materials, std::move(fake));
}

void CameraRayControl::OnTriggerExit(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go->CompareTag(kBuildingTag) || go->layer != kSeeThroughLayer) return;
    const int id = go->GetInstanceID();
    for (size_t i = 0; i < beforeMats.size(); ++i) {
        if (beforeMats[i].instanceId != id) continue;
        Stored& stored = beforeMats[i];
        if (MeshRenderer* renderer = go->GetComponent<MeshRenderer>()) {
            std::swap(renderer->materials, stored.materials);
            m_spares.push_back(std::move(stored.materials));  // the one-slot list comes back
        }
        // Order carries no meaning, so the last entry fills the hole; the test avoids swapping an
        // entry with itself.
        if (i + 1 != beforeMats.size()) std::swap(beforeMats[i], beforeMats.back());
        beforeMats.pop_back();
        return;
    }
}

}  // namespace vorx
