#pragma once
// PlayerBase: what every tank in the arena shares. The local tank (PlayerUser) and the bots
// (PlayerNPC) derive from it and fill in the eleven virtual operations, which are empty here.
//
// It owns the level and the experience toward the next level (steps: level_step of
// levelStepMax), the score, the award step that turns a destroyed building or a killed tank
// into steps (OnCollision), the level-up with its delayed growth, death and the respawn
// countdown, the bots chasing this tank, firing and missiles, ramming and knock-back, and the
// award for a destroyed building. Every hit is decided by comparing levels, never hit points.
//
// Parts are found by child position, so every tank template keeps this order:
//   0 label canvas   {0 name text, 1 level text}
//   1 model          {0 hull mesh renderer (sizes the death explosion), 1 firing animation,
//                     2 crown}
//   2 collision body (tagged "Player"; the tank component is on its parent)
//   3 muzzle         {0 muzzle flash, 1 level-up effect}

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/collision.h"

namespace vorx {

class BulletForward;
class Destructible;
class GameObject;
class Image;
class LevelManager;
class Maintainer;
class PlayerNPC;
class Rigidbody;
class Text;
class Transform;

/// What a tank did this match (read by the headless runner and the match statistics).
struct TankStats {
    int buildings = 0;  // buildings it destroyed
    int kills = 0;      // tanks it destroyed
    int deaths = 0;
    int maxLevel = 1;  // highest level reached
};

class PlayerBase : public Component {
public:
    /// Match statistics; not part of play.
    TankStats stats;
    PlayerBase();

    // --- Public fields ----------------------------------------------------------------------
    /// What killing this tank is worth to the killer. Bots set it at start and at each death;
    /// the local tank's is a scene value.
    int agoDeathLevel = 0;
    /// Compared against buildings and other tanks to decide every hit.
    int level = 1;
    /// Steps needed for the next level; grows by 7 (bots) or 10 at each level-up below 100.
    int levelStepMax = 5;
    /// Floating-text slot last used; advanced before each award text.
    int textIndex = -1;
    /// Area-missile effects running at once (overlapping pickups).
    int aoeCount = 0;
    /// Steps gathered toward the next level.
    float level_step = 0;
    /// Driving speed in world units per second (scene value; +0.05 per level-up).
    float moveSpeed = 0;
    /// Explosion start size per unit of half-diagonal of what explodes (scene value).
    float particleSizeCreate = 1;
    /// Points since the last death; sorts the Classic scoreboard.
    int score = 0;
    /// The tank's rigid body (taken at creation).
    Ref<Rigidbody> rb;
    /// Step bar: fill = level_step / levelStepMax (scene value).
    Ref<Image> stepSlider;
    std::string username;
    /// Every other tank of the match, filled by the spawner.
    std::vector<Ref<PlayerBase>> otherPlayers;
    /// Bots chasing this tank; entries leave through ReroutePlayersThatTargetsMe.
    std::vector<Ref<PlayerBase>> playersThatTargetMe;
    /// Tank colour (scoreboard rows, indicators), set by the spawner.
    Color playerColor = Color::white();
    /// The respawn countdown is running.
    bool respawnActive = false;
    bool isDeath = false;
    /// The tank a bot hunts.
    Ref<PlayerBase> targetPlayer;
    /// Set when one of this tank's missiles strikes a building; nothing reads it.
    bool hitDest = false;
    /// The tank may fire.
    bool fireActive = true;
    /// Effect replayed at each growth step.
    Ref<Transform> levelUp_effect;
    /// The main camera's transform, shaken on impacts and speed pickups (scene value).
    Ref<Transform> cameraMain;
    /// Fire button images of the local tank: normal, area, and the area effect's time ring.
    Ref<Image> fireUIDefault;
    Ref<Image> fireUIUpgraded;
    Ref<Image> fireUIUpgradedTime;
    /// The local tank was dead when a Classic match ended; a continuation respawns it.
    bool wasDeadOnGameEnd = false;
    /// Area missiles are armed.
    bool isMissileAoE = false;
    /// A speed power-up is running.
    bool isSpeedUp = false;

    // --- Virtual operations (slots 1, 3, 7, 9, 10; the protected ones below) ------------------
    /// Full reset at a spawn position (local tank).
    virtual void SetDefaults(Vec3 /*navmeshRandom*/) {}
    /// Called when the respawn countdown ends.
    virtual void Respawn() {}
    /// Bots choose a new goal, never the object with instance id `exludedObjectID` (0: none).
    virtual void SetRandomTarget(int /*exludedObjectID*/) {}
    /// Floating text showing `value` at `hitPosition` in text slot `index`.
    virtual void hitTextAnim(bool /*hitObject*/, int /*value*/, Vec3 /*hitPosition*/,
                             int /*index*/) {}
    /// Shows or hides the speed particles.
    virtual void ChangeSpeedParticulesActiveness(bool /*isActive*/) {}

    // --- Tank core ---------------------------------------------------------------------------
    /// The award step: `collision` (a building or tank) was destroyed, worth `targetLevel`.
    void OnCollision(GameObject* collision, int targetLevel, Vec3 contactPoint_, bool isPlayer,
                     bool isFromAEO, bool isMissle);
    /// 0: as many levels as the steps pay for; > 0: that many levels outright.
    void LevelUp(int levelManuelIncrease);
    /// Schedules the growth step (coalescing pending ones) and adds speed.
    void ScaleEnlarge();
    /// Refreshes the step bar and, outside Hardcore, the scoreboard.
    void SliderUpdate();
    /// Kills this tank.
    void onDeath();
    /// Plays the death explosion at the tank.
    void onDeathParticle();
    /// Makes each listed bot choose again and drops it from playersThatTargetMe (which may be
    /// the list passed: it is walked from a copy).
    void ReroutePlayersThatTargetsMe(const std::vector<Ref<PlayerBase>>& players);
    /// respawnTime = the full respawn countdown.
    void SetRespawnTimeToDefault();

    // --- Firing ------------------------------------------------------------------------------
    /// Requests a shot: nothing while dead, during the start countdown or until re-armed.
    void Fire();
    /// Arms area missiles (one more running effect).
    void MakeMissileAoE();
    /// Ends one area effect; area missiles stay armed until the last one ends.
    void MakeMissileDefault();

    // --- Rams --------------------------------------------------------------------------------
    /// Impact reaction: debris at `contact_point`; with `tab` (a ram) also the knock-back.
    void collisionTab(GameObject* hit_name, Vec3 contact_point, bool tab);

    // --- Engine callbacks --------------------------------------------------------------------
    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnCollisionStay(const Collision& collision) override;

    /// Seconds left on the respawn countdown.
    float respawnTimeLeft() const { return respawnTime; }
    /// Dead and waiting to come back (awards are dropped).
    bool respawning() const { return isRespawning; }
    /// A knock-back is in progress.
    bool backForceActive() const { return isBackForceActive; }
    /// The missile fired last (null once it is gone).
    GameObject* lastMissile() const { return fire_object.get(); }
    /// This tank as a bot; null for the local tank (and a plain test tank).
    PlayerNPC* AsBot();

protected:
    // --- Virtual operations (slots 2, 4, 5, 6, 8, 11) ---------------------------------------
    /// The start hook, once before the tank's first frame.
    void Start() override {}
    /// The delayed growth step ("ScaleUp").
    virtual void ScaleUp() {}
    /// After a kill has been awarded.
    virtual void OnCollidedPlayer() {}
    /// The subclass part of death.
    virtual void OnDeath() {}
    /// Shows a building's strength bar after a ram.
    virtual void buildingMainBar(Vec3 /*position*/, int /*mainLevel*/, int /*startLevel*/) {}
    /// Drives the tank; called every physics step.
    virtual void Move() {}

    /// True for the local player's tank.
    bool IsLocal() const { return m_kind == Kind::Local; }

    /// Which subclass this tank is, set by its constructor: hits ask it often, and a flag
    /// answers at once where a cast walks the type hierarchy.
    enum class Kind : uint8_t { Plain, Local, Bot };
    Kind m_kind = Kind::Plain;

    /// The collision body (child 2): hidden at death, shown at respawn.
    Ref<Transform> meshCol;
    Ref<Maintainer> maintainer;
    Ref<LevelManager> levelManager;
    /// Dead and waiting to come back; while true the tank gains nothing.
    bool isRespawning = false;
    /// The visible model (child 1).
    Ref<GameObject> renderer;
    /// The level label (child 1 of child 0).
    Ref<Text> levelText;
    /// Seconds left on the respawn countdown; the tank comes back at 1.
    float respawnTime = 5;
    /// The floating label canvas (child 0).
    Ref<GameObject> playerUI;
    /// The explosion taken from the pools last.
    Ref<GameObject> clonParticleExplosion;

private:
    void FindShared();
    void openFire();
    void OpenFireActive();
    void BackForceFinish();
    // `crushedProp`: the building is a street prop (tag "Destructible"), not a block.
    void OnCollidedDestructible(GameObject* building, bool crushedProp, Vec3 contact_point,
                                bool isFromAEO, bool isMissle);
    void ShakeCameraOnBuilding(bool isDest);

    /// Muzzle point where missiles appear (child 3).
    Ref<Transform> spawnPosBullet;
    /// Level and remaining strength of what the last ram met.
    int targetLevel = 0;
    int targetMainLevel = 0;
    [[maybe_unused]] Vec3 backForcePos;
    bool isBackForceActive = false;
    /// Building met in the last ram.
    Ref<Destructible> ds;
    /// The first contact of the last collision seen by the ram handlers (point only).
    ContactPoint contact;
    /// The last missile fired and its component.
    Ref<BulletForward> fire;
    Ref<GameObject> fire_object;
    /// Scale given to the next missile.
    Vec3 fireScale;
    Ref<GameObject> clonParticle_debris;
    /// Seconds of building contact toward the next repeated knock-back.
    float time = 0;
};

}  // namespace vorx
