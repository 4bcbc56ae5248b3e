#include "scene/world.h"

#include <string>

#include "engine/audio/audio_listener.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/control/player_user.h"
#include "game/match/global.h"
#include "game/match/spawn_point_available.h"
#include "game/presentation/camera_follow.h"
#include "game/presentation/camera_ray_control.h"
#include "game/presentation/target_follow.h"
#include "scene/arena_data.h"
#include "scene/scene_config.h"
#include "scene/tank_prefabs.h"

namespace vorx {

WorldParts BuildWorld(Scene& s, const ArenaData& arena) {
    WorldParts w;
    // Containers in the child order the tanks and missiles look them up by.
    GameObject* world = s.CreateGameObject("World");
    GameObject* playersRoot = s.CreateGameObject("Players", world->transform());    // child 0
    GameObject* spawnRoot = s.CreateGameObject("SpawnPoints", world->transform());  // child 1
    GameObject* pickupsRoot = s.CreateGameObject("PowerUps", world->transform());   // child 2
    GameObject* poolsRoot = s.CreateGameObject("Pools", world->transform());        // child 3
    GameObject* worldUi = s.CreateGameObject("WorldUI", world->transform());        // child 4
    GameObject* vehicles = s.CreateGameObject("Vehicles", world->transform());
    vehicles->SetActive(false);

    // The local tank is the tanks' container's child 0; bots are created after it.
    PlayerUser* tank = BuildLocalTank(s, playersRoot->transform(), worldUi->transform());

    // Camera rig: the camera trails the local tank; a see-through volume rides with the tank.
    GameObject* rig = s.CreateGameObject("CameraRig");
    rig->tag = "MainCamera";
    // Not presentation-only, though only the picture depends on it: a hit reads the camera's
    // angles to shake from and return to, so its turns must be current in every frame.
    rig->transform()->SetPositionAndRotation(kMenuCameraPosition,
                                             Quat::Euler(Global::cameraDefRot));
    // The camera keeps its view of the local tank clear of smoke and explosions.
    rig->AddComponent<Camera>()->focus = tank->transform();
    rig->AddComponent<AudioListener>();
    auto* follow = rig->AddComponent<CameraFollow>();
    follow->player = tank->gameObject();
    follow->SetEnabled(false);  // the match start enables it
    tank->cameraMain = rig->transform();
    GameObject* volume = s.CreateGameObject("SeeThroughVolume");
    auto* pin = volume->AddComponent<TargetFollow>();
    pin->target = tank->transform();
    pin->offset = CameraRayControl::kSuggestedVolumeOffset;
    volume->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* volumeBox = volume->AddComponent<BoxCollider>();
    volumeBox->SetIsTrigger(true);
    volumeBox->SetSize(CameraRayControl::kSuggestedVolumeSize);
    volume->AddComponent<CameraRayControl>();

    for (size_t i = 0; i < arena.spawnPoints.size(); ++i) {
        GameObject* point =
            s.CreateGameObject("SpawnPoint" + std::to_string(i), spawnRoot->transform());
        point->transform()->SetPosition(arena.spawnPoints[i].position);
        point->transform()->SetEulerAngles({0, arena.spawnPoints[i].yaw, 0});
        point->AddComponent<SpawnPointAvailable>()->isAvailable = true;
        auto* trigger = point->AddComponent<SphereCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetRadius(kSpawnPointRadius);
    }
    for (const PickupDef& p : arena.pickups)
        BuildPickup(s, pickupsRoot->transform(), p.position, static_cast<PowerUpType>(p.type));

    w.players = playersRoot->transform();
    w.spawnPoints = spawnRoot->transform();
    w.pickups = pickupsRoot->transform();
    w.pools = BuildEffectPools(s, poolsRoot->transform(), arena.pools);
    w.vehicles = vehicles;
    w.localTank = tank;
    w.cameraFollow = follow;
    return w;
}

}  // namespace vorx
