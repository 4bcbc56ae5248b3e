/*
 * Flies a missile, steers it and settles what its impact does to buildings and tanks. Activation
 * resets the flight in OnEnable, and only then may Set supply the shooter's identity and level.
 * Sensor contacts store a heading that Update turns toward. A collision looks the shooter up, then
 * goes to a direct or an area impact, which share the chipping of stronger buildings. Results go
 * through the shooter: OnCollision pays for a kill or a fallen building, collisionTab only throws
 * debris. The destroying mark tells later contacts that the missile is spent.
 */
#include "game/tanks/bullet_forward.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/tween/tweens.h"
#include "engine/ui/image.h"
#include "game/control/player_npc.h"
#include "game/match/global.h"
#include "game/presentation/sound_cues.h"
#include "game/storage/util_script.h"
#include "game/tanks/destructible.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

constexpr float kSpeed = 21.0f;        // world units per second
constexpr float kTurnRate = 80.0f;     // radians per second once locked
constexpr float kLifetime = 5.0f;      // seconds
constexpr float kLaunchSwell = 2.75f;  // the visible part grows this much at launch
constexpr float kLaunchSwellTime = 0.25f;

bool IsBuildingTag(const GameObject* go) {
    return go->CompareTag("dest") || go->CompareTag("Destructible");
}

}  // namespace

// Must follow activation, because OnEnable clears all three values. The swell multiplies whatever
// scale the visual has now, so a reused missile needs its built scale back first: 1 grows to 2.75,
// but a second launch from there would reach 7.56.
void BulletForward::Set(int _playerIndex, int _level, Transform* _parent) {
    playerIndex = _playerIndex;
    level = _level;
    playerList = _parent;
    Transform* t = transform();
    if (t->childCount() > 0) {
        Transform* visual = t->GetChild(0);
        Tweens::Scale(visual, visual->localScale() * kLaunchSwell, kLaunchSwellTime);
    }
}

void BulletForward::OnEnable() {
    // A pooled missile starts every flight as a new one does.
    playerList = nullptr;
    playerIndex = 0;
    level = 0;
    player = nullptr;
    contact = ContactPoint{};
    ds = nullptr;
    targetLevel = 0;
    targetMainLevel = 0;
    forward = true;
    hit = false;
    target = nullptr;
    heading = Vec3{};
    step = 0;
    Destroy(gameObject(), kLifetime);
}

void BulletForward::Update() {
    Transform* t = transform();
    const float dt = Time::deltaTime();
    t->SetPosition(t->position() + t->forward() * (kSpeed * dt));
    if (!forward) {
        // At 60 frames per second the limit is 80 / 60, about 1.33 radians, so even a half turn
        // takes three frames.
        step = kTurnRate * dt;
        Vec3 dir = Vec3::RotateTowards(t->forward(), heading, step, 0.0f);
        if (dir.sqrMagnitude() > 1e-12f) t->SetRotation(Quat::LookRotation(dir));
    }
}

PlayerBase* BulletForward::Shooter() const {
    Transform* list = playerList.get();
    if (!list || playerIndex < 0 || playerIndex >= list->childCount()) return nullptr;
    return list->GetChild(playerIndex)->gameObject()->GetComponent<PlayerBase>();
}

bool BulletForward::IsShooterPart(const GameObject* go) const {
    PlayerBase* shooter = Shooter();
    return shooter && go && go->transform()->IsChildOf(shooter->transform());
}

void BulletForward::OnTriggerStay(Collider& other) {
    GameObject* go = other.gameObject();
    // Tanks and props keep refreshing the lock (and may take it over); a block only takes the
    // first lock.
    const bool takes = go->CompareTag("Player") || go->CompareTag("Destructible") ||
                       (go->CompareTag("dest") && !hit);
    if (!takes || IsShooterPart(go)) return;
    target = go;
    forward = false;
    hit = true;
    // Stays as it is once the target gives no more callbacks, and a block sets it just once, so
    // the missile then settles on this direction rather than on the target's position.
    heading = go->transform()->position() - transform()->position();
}

void BulletForward::OnCollisionEnter(const Collision& collision) {
    // A missile strikes once: further contacts of the frame it struck in find it on its way out.
    GameObject* hitObject = collision.gameObject;
    if (!hitObject || gameObject()->IsDestroying() || IsShooterPart(hitObject)) return;
    contact = collision.contactCount > 0 ? collision.contacts[0] : ContactPoint{};
    if (collision.contactCount == 0) contact.point = transform()->position();
    contact.thisCollider = nullptr;
    contact.otherCollider = nullptr;

    player = Shooter();
    PlayerBase* shooter = player.get();
    if (!shooter) return;  // the shooter's container is gone: nothing to award
    // The kind of impact follows the shooter's state now, not the template that was fired.
    if (shooter->isMissileAoE)
        AreaImpact(*shooter, hitObject);
    else
        DirectImpact(*shooter, hitObject);
}

// Ties differ by target: a level 5 missile destroys a level 5 building but only throws debris off
// a level 5 tank, since a tank falls only to a higher level. A dead shooter chips nothing, yet the
// missile is still used up.
void BulletForward::DirectImpact(PlayerBase& shooter, GameObject* hitObject) {
    const Vec3 at = contact.point;
    if (IsBuildingTag(hitObject)) {
        if (Destructible* d = hitObject->GetComponent<Destructible>()) {
            shooter.hitDest = true;
            ds = d;
            targetLevel = d->level;
            if (level >= d->level) sound::PlayAt(sound::Cue::ImpactBuilding, at);
            if (level >= d->level)
                shooter.OnCollision(hitObject, targetLevel, at, false, false, true);
            else if (!shooter.isDeath)
                ChipBuilding(shooter, hitObject, *d, hitObject, false);
        }
    } else if (hitObject->CompareTag("Player")) {
        if (PlayerBase* t = hitObject->GetComponentInParent<PlayerBase>()) {
            targetLevel = t->level;
            sound::PlayAt(level > t->level ? sound::Cue::ImpactTank : sound::Cue::ImpactDeflect,
                          at);
            if (level > t->level) {
                shooter.OnCollision(t->gameObject(), t->agoDeathLevel, at, true, false, true);
                t->onDeath();
            } else {
                shooter.collisionTab(t->gameObject(), at, false);
            }
        }
    } else {
        return;  // anything else: fly on
    }
    Destroy(gameObject());
}

// Measures the blast from the missile's own position, while award texts and debris use the contact
// point. One pass may fell some buildings, chip others and kill several bots.
void BulletForward::AreaImpact(PlayerBase& shooter, GameObject* hitObject) {
    const float radius = Global::baseAoeRadius + Global::aoeMultiplier * static_cast<float>(level);
    const Vec3 at = contact.point;
    Physics::OverlapSphere(transform()->position(), radius, Physics::kAllLayers, m_overlaps);
    for (Collider* col : m_overlaps) {
        // Colliders switched off earlier in this loop (a building that just fell) are skipped.
        if (!col || !col->isActiveAndEnabled()) continue;
        GameObject* go = col->gameObject();
        if (IsBuildingTag(go)) {
            Destructible* d = go->GetComponent<Destructible>();
            if (!d) continue;
            shooter.hitDest = true;
            ds = d;
            targetLevel = d->level;
            if (level >= d->level)
                shooter.OnCollision(go, targetLevel, at, false, true, true);
            else if (!shooter.isDeath)
                ChipBuilding(shooter, go, *d, hitObject, true);
        } else if (go->CompareTag("Player")) {
            // Only bots are struck: the tank sits on the collision body's parent.
            Transform* parent = go->transform()->parent();
            // The cast gives null for a tank that is not a bot, so the blast passes over it; the
            // shooter is compared as well, since a bot can fire too.
            auto* t =
                parent ? dynamic_cast<PlayerNPC*>(parent->gameObject()->GetComponent<PlayerBase>())
                       : nullptr;
            if (!t || t == &shooter) continue;
            targetLevel = t->level;
            if (level > t->level) {
                shooter.OnCollision(go, t->agoDeathLevel, at, true, true, true);
                t->onDeath();
            } else {
                shooter.collisionTab(hitObject, at, false);
            }
        } else {
            continue;
        }
        // Reached for each building or bot struck, chipped ones included. The object stays usable
        // until the end of the frame, so the remaining colliders are still handled.
        Destroy(gameObject());
    }
    // The missile was not being destroyed on entry, so the mark now means that something was
    // struck; without it the missile flies on silently.
    if (gameObject()->IsDestroying()) sound::PlayAt(sound::Cue::ImpactArea, at);
}

// Reached only when the missile's level is below the building's. With strength 10 and level 4 the
// hits leave 6, 2 and -2, and the third one fells it, paying the building's full level whoever
// chipped it before.
void BulletForward::ChipBuilding(PlayerBase& shooter, GameObject* b, Destructible& d,
                                 GameObject* debrisAt, bool isFromAEO) {
    d.mainLevel -= level;
    targetMainLevel = d.mainLevel;
    // An area impact plays one sound for the whole blast, so no chip sound is added per building.
    if (!isFromAEO)
        sound::PlayAt(targetMainLevel <= 0 ? sound::Cue::ImpactBuilding : sound::Cue::ImpactChip,
                      contact.point);
    // A block's bar follows only the missiles of the tank at index 0 (the local tank).
    if (!b->CompareTag("dest") || playerIndex == 0) {
        // The bar is found by position alone: second child of the fifth child of the container's
        // parent. Reordering those children breaks the lookup; the count checks cover a shorter
        // hierarchy.
        Transform* owner = playerList ? playerList->parent() : nullptr;
        Transform* bar = nullptr;
        if (owner && owner->childCount() > 4 && owner->GetChild(4)->childCount() > 1)
            bar = owner->GetChild(4)->GetChild(1);
        if (bar) buildingMainBar(bar, b->transform()->position(), d.mainLevel, d.startLevel);
    }
    if (targetMainLevel <= 0)
        shooter.OnCollision(b, d.level, contact.point, false, isFromAEO, true);
    else
        shooter.collisionTab(debrisAt, contact.point, false);
}

void BulletForward::buildingMainBar(Transform* buildingBarImage, Vec3 position, int mainLevel,
                                    int startLevel) {
    buildingBarImage->gameObject()->SetActive(true);
    if (buildingBarImage->childCount() > 0 && buildingBarImage->GetChild(0)->childCount() > 0)
        if (auto* fill =
                buildingBarImage->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Image>())
            fill->SetFillAmount(UtilScript::Remap(static_cast<float>(mainLevel), 0,
                                                  static_cast<float>(startLevel), 0, 1));
    buildingBarImage->SetPosition(position);
}

}  // namespace vorx
