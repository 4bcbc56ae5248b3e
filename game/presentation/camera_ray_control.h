#pragma once
// CameraRayControl: buildings that enter its trigger volume are drawn see-through until they
// leave it, so they never hide the local tank from the camera.
//
// Only objects tagged "dest" on layer 8 (kSeeThroughLayer) change, and never one whose name ends
// with "-". On enter the building's materials are stored by instance id and replaced by one
// slot of `fakeMat`; on exit the stored materials come back. `beforeMats` therefore holds
// exactly the buildings currently drawn see-through.
//
// Buildings pass through the volume all match long, so the swap allocates nothing once warm:
// the stored lists trade places with spare one-slot lists instead of being copied.
//
// Scene wiring: this component sits on an object with a trigger collider and a kinematic
// Rigidbody (static buildings meet only moving bodies), kept between the camera and the tank,
// e.g. with TargetFollow on the tank. kSuggestedVolumeSize and kSuggestedVolumeOffset cover the
// ground between the tank and the default camera offset (0, 11, -11).

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"

namespace vorx {

class CameraRayControl final : public Component {
public:
    /// Layer of the buildings that may turn see-through.
    static constexpr int kSeeThroughLayer = 8;
    /// A box footprint from the tank back towards the camera (world units).
    static constexpr Vec3 kSuggestedVolumeSize{6, 4, 10};
    /// Its centre relative to the tank (TargetFollow.offset).
    static constexpr Vec3 kSuggestedVolumeOffset{0, 0, -5.5f};

    /// Scene-set: the see-through material.
    Material fakeMat{Color{1, 1, 1, 0.3f}, true, true, 0};

    CameraRayControl();

    /// True while the object with this instance id is drawn see-through.
    bool IsSeeThrough(int instanceId) const { return Find(instanceId) != nullptr; }
    /// Buildings drawn see-through now.
    int seeThroughCount() const { return static_cast<int>(beforeMats.size()); }

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    struct Stored {
        int instanceId = 0;
        std::vector<Material> materials;  // the building's own list
    };
    const Stored* Find(int instanceId) const;

    std::vector<Stored> beforeMats;
    std::vector<std::vector<Material>> m_spares;  // one-slot lists ready to hold `fakeMat`
};

}  // namespace vorx
