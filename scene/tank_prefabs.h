#pragma once
// Prefabs of the tanks and the arena objects: the tank template (bots) and the local tank, the
// normal and area missiles, the pickups, the effect-pool objects and the building strength bar.
// Every builder opens its own build scope, so the lifecycle runs once the whole hierarchy is in
// place (or when the caller's outer scope closes). Values come from scene/scene_config.h.
//
// Layout the scene must keep around these pieces:
//   - the local tank is child 0 of the tanks' container (LevelManager::players), bots follow;
//   - a missile finds its building bar at child 1 of child 4 of that container's parent;
//   - the four effect pools go to LevelManager::pools in kind order.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "game/tanks/power_up_types.h"
#include "scene/arena_data.h"
#include "scene/scene_config.h"

namespace vorx {

class Destructible;
class GameObject;
class Maintainer;
class PlayerBase;
class PlayerNPC;
class PlayerUser;
class PowerUp;
class Scene;
class Transform;

/// Builds the hierarchy every tank shares, without a tank component: the root (tag "Player",
/// rigid body) with 0 label {name, level}, 1 model {hull, turret with the firing animation,
/// crown}, 2 collision body, 3 muzzle {flash, level-up effect}, 4 speed trail.
GameObject* BuildTankObject(Scene& scene, std::string name, Transform* parent, const TankDef& def);

/// Builds one tank hierarchy carrying a PlayerNPC and its NavMeshAgent (the bot template's
/// content). The tank component starts switched off; the match start switches it on. The agent
/// is on from the start but has no destination until the bot chooses its first goal.
PlayerNPC* BuildBotTank(Scene& scene, Transform* parent, const TankDef& def = kBotTankDef,
                        const BotDef& bot = kBotDef);
/// The bot template for LevelManager::_tank.
Prefab BotTankPrefab(const TankDef& def = kBotTankDef, const BotDef& bot = kBotDef);

/// Sets a tank's scene values from `def` and switches it off until the match start.
void ApplyTankDef(PlayerBase& tank, const TankDef& def);

/// Builds the local tank under `parent` (the tanks' container) with its world-space helpers
/// under `worldParent` (null: scene roots): the floating-text pool and its own building bar.
/// Its level-up effect and speed trail are its own children. The HUD fields (stick, kill text,
/// countdown panel and texts, fire images, step bar, camera) are left to the scene.
PlayerUser* BuildLocalTank(Scene& scene, Transform* parent, Transform* worldParent,
                           const TankDef& def = {}, const LocalTankDef& local = {});

/// A building strength bar (BuildingUI; the fill image on child 0 of child 0), hidden.
GameObject* BuildBuildingBar(Scene& scene, Transform* parent, const LocalTankDef& local = {});

/// Missile templates for Maintainer::missileObject and Maintainer::upgradedMissileObject.
Prefab MissilePrefab(const MissileDef& def = {});
Prefab AreaMissilePrefab(const MissileDef& def = kAreaMissileDef);

/// A pickup at `position` (on the ground) that offers `initial` once first restored; until
/// then it is hidden and its trigger is off.
PowerUp* BuildPickup(Scene& scene, Transform* parent, Vec3 position, PowerUpType initial,
                     const PowerUpDef& def = {});

/// One reusable effect of pool `kind` (0 crush, 1 explosion, 2 block debris, 3 impact),
/// inactive until handed out. Explosions (kinds 0 and 1) carry three part effects as children.
GameObject* BuildEffect(Scene& scene, Transform* parent, int kind, const EffectPoolDefs& defs = {});
/// The four pools under `parent`, sized as `pools` says (in kind order); returns their parents
/// for LevelManager::pools.
std::vector<Ref<Transform>> BuildEffectPools(Scene& scene, Transform* parent,
                                             const std::vector<PoolDef>& pools,
                                             const EffectPoolDefs& defs = {});

/// Puts the shared scene values and the missile templates on the menu shell.
void ApplyMaintainerDef(Maintainer& shell, const MaintainerDef& def = {});
/// Makes `building` a Destructible with the level and strength of `def` (call while building
/// the city, before the building's creation completes).
Destructible* AddDestructible(GameObject* building, const BuildingDef& def);
/// Missiles pass through one another. Needs a running physics world.
void ConfigureTankLayers();

}  // namespace vorx
