#pragma once
// BulletForward: a missile in flight. It flies straight along its forward axis, turns toward a
// tank or building that enters its sensor, and on its first contact with a tank or building
// decides the hit by comparing the shooter's level at firing with the target's: it destroys what
// is weaker (awarding the shooter), chips a stronger building, and otherwise throws debris.
// While the shooter's area effect runs at impact time, the impact strikes everything within a
// radius that grows with the level instead. A missile lives at most 5 s.
//
// The shooter is found again at impact as child `playerIndex` of `playerList` (the container of
// the tanks), so a shooter that died meanwhile still gets (or drops) its award. A missile never
// locks onto, strikes or blasts its own shooter: it starts close to it.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/collision.h"

namespace vorx {

class Collider;
class Destructible;
class GameObject;
class Maintainer;
class PlayerBase;
class Transform;

class BulletForward : public Component {
public:
    /// The container that holds the tanks (the shooter's parent). Set by Set.
    Ref<Transform> playerList;
    /// The shooter's index among the children of playerList. Set by Set.
    int playerIndex = 0;
    /// The shooter's level at the moment of firing; every comparison uses it. Set by Set.
    int level = 0;
    /// The shooter, looked up at impact.
    Ref<PlayerBase> player;

    /// Called once by the shooter right after the missile is created: who fired, at what level,
    /// and from which container. Swells the visible part (child 0) at launch.
    void Set(int _playerIndex, int _level, Transform* _parent);

    /// Starts a flight: clears what an earlier flight left (missiles are pooled) and schedules
    /// the missile's destruction 5 s later.
    void OnEnable() override;
    /// Flies on, turning toward the locked target.
    void Update() override;
    /// Locks onto tanks and buildings inside the sensor.
    void OnTriggerStay(Collider& other) override;
    /// The impact.
    void OnCollisionEnter(const Collision& collision) override;

    /// True once a target has been locked.
    bool hasLocked() const { return hit; }
    /// The locked target (null while flying straight).
    GameObject* lockedTarget() const { return target.get(); }

private:
    PlayerBase* Shooter() const;
    bool IsShooterPart(const GameObject* go) const;
    void DirectImpact(PlayerBase& shooter, GameObject* hitObject);
    void AreaImpact(PlayerBase& shooter, GameObject* hitObject);
    /// A weaker hit on building `b`: chips it, shows the bar, and destroys it or throws debris.
    void ChipBuilding(PlayerBase& shooter, GameObject* b, Destructible& d, GameObject* debrisAt,
                      bool isFromAEO);
    void buildingMainBar(Transform* buildingBarImage, Vec3 position, int mainLevel, int startLevel);

    [[maybe_unused]] Ref<Maintainer> maintainer;
    /// First contact point of the impact.
    ContactPoint contact;
    /// Building being struck.
    Ref<Destructible> ds;
    int targetLevel = 0;
    int targetMainLevel = 0;
    /// Flying straight (no target locked).
    bool forward = true;
    /// A target has been locked at least once.
    bool hit = false;
    Ref<GameObject> target;
    /// Target position minus missile position at the last lock (not normalised).
    Vec3 heading;
    /// Largest turn allowed this frame, in radians.
    float step = 0;
    std::vector<Collider*> m_overlaps;  // area-impact query results, reused
};

}  // namespace vorx
