#pragma once
// The world of a match: the containers the tanks and missiles look things up in (by child
// position), the local tank, the camera rig with its see-through volume, the spawn points, the
// pickups and the effect pools.

#include <vector>

#include "engine/core/object.h"

namespace vorx {

struct ArenaData;
class CameraFollow;
class GameObject;
class PlayerUser;
class Scene;
class Transform;

struct WorldParts {
    Ref<Transform> players;  // tanks: the local tank is child 0, bots follow
    Ref<Transform> spawnPoints;
    Ref<Transform> pickups;
    std::vector<Ref<Transform>> pools;
    Ref<GameObject> vehicles;  // switched on when play begins
    Ref<PlayerUser> localTank;
    Ref<CameraFollow> cameraFollow;
};

/// Builds the world from `arena`.
WorldParts BuildWorld(Scene& s, const ArenaData& arena);

}  // namespace vorx
