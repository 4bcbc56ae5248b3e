#include "game/presentation/camera_ray_control.h"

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

void CameraRayControl::OnTriggerEnter(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go->CompareTag(kBuildingTag)) return;
    const int id = go->GetInstanceID();
    if (beforeMats.count(id) || go->layer != kSeeThroughLayer || KeepsLook(go->name)) return;
    MeshRenderer* renderer = go->GetComponent<MeshRenderer>();
    if (!renderer) return;
    beforeMats.emplace(id, renderer->materials);
    renderer->materials.assign(1, fakeMat);
}

void CameraRayControl::OnTriggerExit(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go->CompareTag(kBuildingTag) || go->layer != kSeeThroughLayer) return;
    auto it = beforeMats.find(go->GetInstanceID());
    if (it == beforeMats.end()) return;
    if (MeshRenderer* renderer = go->GetComponent<MeshRenderer>())
        renderer->materials = std::move(it->second);
    beforeMats.erase(it);
}

}  // namespace vorx
