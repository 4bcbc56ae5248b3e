#include "game/tanks/player_base.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/tween/tweens.h"
#include "engine/ui/animation.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"
#include "game/control/player_npc.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/presentation/sound_cues.h"
#include "game/tanks/bullet_forward.h"
#include "game/tanks/destructible.h"
#include "game/tanks/missile_pool.h"

namespace vorx {
namespace {

// Height a tank that fell through the ground is put back at.
constexpr float kResetHeight = 0.6f;
// A repeated knock-back after this many seconds of pressing against a building.
constexpr float kBuildingPressSeconds = 0.5f;
// Delay between Fire and the missile leaving the muzzle (the firing animation's wind-up).
constexpr float kOpenFireDelay = 0.2f;
constexpr float kMissileScalePerTankScale = 0.3f;
// Explosion sizes of a building struck by an area missile.
constexpr float kAreaExplosionFactor = 7.5f;
constexpr float kAreaSparkSize = 7.5f;
constexpr float kSparkSize = 2.0f;

// The transform at child path `path` below `root`; null when a step is missing.
Transform* ChildAt(Transform* root, std::initializer_list<int> path) {
    return root ? root->GetChildAt(path) : nullptr;
}

template <class T>
T* ChildComponent(Transform* root, std::initializer_list<int> path) {
    Transform* t = ChildAt(root, path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Half-diagonal of a renderer's world bounds: the size an explosion is scaled from.
float HalfDiagonal(const MeshRenderer* mesh) {
    return mesh ? mesh->bounds().extents().magnitude() : 0.0f;
}

// Pooled effects restart when they are deactivated, moved and activated again.
void Replay(GameObject* effect, Vec3 position) {
    if (!effect) return;
    effect->transform()->SetPosition(position);
    effect->SetActive(true);
}

bool IsBuildingTag(const GameObject* go) {
    return go->CompareTag("dest") || go->CompareTag("Destructible");
}

// A contact point kept beyond its callback: only the point is used, the collider pointers are
// dropped so nothing can reach them later.
ContactPoint KeepPoint(const Collision& c) {
    ContactPoint p;
    if (c.contactCount > 0)
        p = c.contacts[0];
    else if (c.transform)
        p.point = c.transform->position();
    p.thisCollider = nullptr;
    p.otherCollider = nullptr;
    return p;
}

/// Lists of tanks walked while the original changes under them (chasers choosing again leave
/// and join playersThatTargetMe). Spare lists are kept for reuse, so this allocates nothing once
/// warm; a walk nested inside another takes a list of its own.
class TankListPool {
public:
    std::vector<Ref<PlayerBase>> Take() {
        std::vector<Ref<PlayerBase>> v;
        if (!m_spare.empty()) {
            v.swap(m_spare.back());
            m_spare.pop_back();
        }
        v.reserve(kTanks);
        return v;
    }
    void Give(std::vector<Ref<PlayerBase>>&& v) {
        v.clear();
        if (m_spare.size() < m_spare.capacity()) m_spare.push_back(std::move(v));
    }
    TankListPool() {
        m_spare.reserve(4);
        for (int i = 0; i < 2; ++i) {
            std::vector<Ref<PlayerBase>> v;
            v.reserve(kTanks);
            m_spare.push_back(std::move(v));
        }
    }

private:
    static constexpr size_t kTanks = 16;  // more than a match ever holds
    std::vector<std::vector<Ref<PlayerBase>>> m_spare;
};

/// The colliders of a falling building, switched off together; reserved once, so a fall
/// allocates nothing.
std::vector<Collider*>& ColliderScratch() {
    static std::vector<Collider*> list = [] {
        std::vector<Collider*> v;
        v.reserve(8);
        return v;
    }();
    return list;
}

TankListPool& TankLists() {
    static TankListPool pool;
    return pool;
}

/// Where a camera shake returns the camera to. A shake's callback names its entry by address
/// and number, small enough for the callback's own storage; entries are reused in turn, and a
/// shake lasts a quarter second, far less than a turn of the ring takes.
struct ShakeRest {
    Ref<Transform> camera;
    Vec3 angles;
    uint32_t id = 0;
};
ShakeRest* NextShakeRest() {
    static ShakeRest ring[16];
    static uint32_t issued = 0;
    ShakeRest& r = ring[issued % 16];
    r.id = ++issued;
    return &r;
}

}  // namespace

PlayerBase::PlayerBase() {
    RegisterInvoke<&PlayerBase::ScaleUp>("ScaleUp");
    RegisterInvoke<&PlayerBase::openFire>("openFire");
    RegisterInvoke<&PlayerBase::OpenFireActive>("OpenFireActive");
    RegisterInvoke<&PlayerBase::BackForceFinish>("BackForceFinish");
}

PlayerNPC* PlayerBase::AsBot() {
    return m_kind == Kind::Bot ? static_cast<PlayerNPC*>(this) : nullptr;
}

// --- Creation and the physics step -------------------------------------------------------------

void PlayerBase::Awake() {
    rb = gameObject()->GetComponent<Rigidbody>();
    levelManager = LevelManager::Instance;
    maintainer = Maintainer::Instance;
    Transform* t = transform();
    meshCol = ChildAt(t, {2});
    if (Transform* ui = ChildAt(t, {0})) playerUI = ui->gameObject();
    if (Transform* model = ChildAt(t, {1})) renderer = model->gameObject();
    spawnPosBullet = ChildAt(t, {3});
    levelText = ChildComponent<Text>(t, {0, 1});
    SetRespawnTimeToDefault();
    // Made while the scene loads, so shots allocate nothing.
    (void)TankLists();
    playersThatTargetMe.reserve(16);  // more than the bots of a match
    if (Maintainer* shell = maintainer.get())
        MissilePool::For(*gameObject()->scene(), shell->missileObject,
                         shell->upgradedMissileObject);
}

void PlayerBase::FindShared() {
    // The scene may create a tank before the match controller and the shell publish
    // themselves; they are picked up as soon as they exist.
    if (!levelManager) levelManager = LevelManager::Instance;
    if (!maintainer) maintainer = Maintainer::Instance;
}

void PlayerBase::FixedUpdate() {
    FindShared();

    if (Input::touchCount() >= 2) Fire();
    Move();

    if (respawnActive) {
        if (IsLocal()) sound::RespawnCountdown(respawnTime, Time::fixedDeltaTime());
        respawnTime -= Time::fixedDeltaTime();
        if (respawnTime <= 1.0f) {
            SetRespawnTimeToDefault();
            respawnActive = false;
            Respawn();
        }
    }

    Transform* t = transform();
    Vec3 p = t->position();
    if (p.y <= 0) t->SetPosition({p.x, kResetHeight, p.z});
}

void PlayerBase::SetRespawnTimeToDefault() {
    respawnTime = static_cast<float>(Global::respawnDuration);
}

// --- Awards, levels and growth -----------------------------------------------------------------

void PlayerBase::OnCollision(GameObject* collision, int targetLevel, Vec3 contactPoint_,
                             bool isPlayer, bool isFromAEO, bool isMissle) {
    if (isRespawning || !collision) return;
    // A building is paid for once: one that already fell (two hits in the same physics step)
    // gives nothing more.
    if (!isPlayer)
        if (auto* d = collision->GetComponent<Destructible>(); d && d->hasFallen()) return;

    level_step += static_cast<float>(targetLevel);
    score += targetLevel;
    if (level_step >= static_cast<float>(levelStepMax)) LevelUp(0);
    SliderUpdate();

    if (isPlayer)
        ++stats.kills;
    else
        ++stats.buildings;

    if (isPlayer) {
        // The shown value is the victim's worth; an area blast names the victim's collision
        // body, which carries no tank component, so the passed value stands in.
        int shown = targetLevel;
        if (auto* victim = collision->GetComponent<PlayerBase>()) shown = victim->agoDeathLevel;
        ++textIndex;
        hitTextAnim(true, shown, contactPoint_, textIndex);
        OnCollidedPlayer();
    } else {
        if (LevelManager* lm = levelManager.get()) lm->IncreaseTotalDestructed();
        OnCollidedDestructible(collision, collision->CompareTag("Destructible"), contactPoint_,
                               isFromAEO, isMissle);
        ++textIndex;
        hitTextAnim(false, targetLevel, contactPoint_, textIndex);
    }
}

void PlayerBase::LevelUp(int levelManuelIncrease) {
    if (IsLocal()) {
        if (maintainer) maintainer->Vibrate();
        sound::Play(sound::Cue::LevelUp);
        for (auto& other : otherPlayers)
            if (PlayerBase* tank = other.get())
                if (PlayerNPC* bot = tank->AsBot())
                    bot->botAttackRadius += Global::botAttackRadiusUpAmount;
    }
    const float stepMax = static_cast<float>(levelStepMax);
    if (levelManuelIncrease == 0) levelManuelIncrease = static_cast<int>(level_step / stepMax);
    level += levelManuelIncrease;
    stats.maxLevel = std::max(stats.maxLevel, level);
    level_step = std::fmod(level_step, stepMax);
    if (levelStepMax < 100) levelStepMax += m_kind == Kind::Bot ? 7 : 10;
    if (levelText) levelText->text = "Level " + fmt::Int(level);
    ScaleEnlarge();

    // Chasers that can no longer beat this tank choose again.
    std::vector<Ref<PlayerBase>> outclassed = TankLists().Take();
    for (auto& chaser : playersThatTargetMe)
        if (chaser && chaser->level <= level) outclassed.push_back(chaser);
    if (!outclassed.empty()) ReroutePlayersThatTargetsMe(outclassed);
    TankLists().Give(std::move(outclassed));
}

void PlayerBase::ScaleEnlarge() {
    // Level-ups within the delay share one growth step.
    CancelInvoke("ScaleUp");
    Invoke("ScaleUp", maintainer ? maintainer->scaleUpDelayMS : 0.5f);
    moveSpeed += 0.05f;
}

void PlayerBase::SliderUpdate() {
    if (stepSlider) stepSlider->SetFillAmount(level_step / static_cast<float>(levelStepMax));
    if (LevelManager* lm = levelManager.get())
        if (lm->gameMode != GameMode::Hardcore) lm->UpdateScoreboard();
}

// --- Death -------------------------------------------------------------------------------------

void PlayerBase::onDeath() {
    ++stats.deaths;
    score = 0;
    if (LevelManager* lm = levelManager.get()) lm->UpdateKillLog(username);
    isDeath = true;
    if (LevelManager* lm = levelManager.get()) lm->CheckGameEndForSurvival();
    ReroutePlayersThatTargetsMe(playersThatTargetMe);
    OnDeath();
}

void PlayerBase::onDeathParticle() {
    LevelManager* lm = levelManager.get();
    GameObject* effect = lm ? lm->GetPooledObject(1) : nullptr;
    sound::PlayAt(sound::Cue::TankExplode, transform()->position());
    clonParticleExplosion = effect;
    if (!effect) return;
    effect->SetActive(false);
    const MeshRenderer* hull =
        renderer ? ChildComponent<MeshRenderer>(renderer->transform(), {0}) : nullptr;
    if (auto* ps = effect->GetComponent<ParticleSystem>())
        ps->startSize = HalfDiagonal(hull) * particleSizeCreate;
    Replay(effect, transform()->position());
}

void PlayerBase::ReroutePlayersThatTargetsMe(const std::vector<Ref<PlayerBase>>& players) {
    // A copy: the list passed may be playersThatTargetMe itself, which changes below.
    std::vector<Ref<PlayerBase>> playersToReroute = TankLists().Take();
    playersToReroute.assign(players.begin(), players.end());
    for (auto& chaser : playersToReroute) {
        if (chaser) chaser->SetRandomTarget(0);
        auto it = std::find(playersThatTargetMe.begin(), playersThatTargetMe.end(), chaser);
        if (it != playersThatTargetMe.end()) playersThatTargetMe.erase(it);
    }
    TankLists().Give(std::move(playersToReroute));
}

// --- Firing ------------------------------------------------------------------------------------

void PlayerBase::Fire() {
    LevelManager* lm = levelManager.get();
    if (isDeath || (lm && lm->isGameStarting) || !fireActive) return;
    const float s = transform()->localScale().x * kMissileScalePerTankScale;
    fireScale = {s, s, s};
    if (Transform* flash = ChildAt(transform(), {3, 0})) flash->gameObject()->SetActive(false);
    if (auto* anim = ChildComponent<Animation>(transform(), {1, 1})) anim->Play();
    Invoke("openFire", kOpenFireDelay);
    fireActive = false;
}

void PlayerBase::openFire() {
    Transform* t = transform();
    if (Rigidbody* body = rb.get())
        body->AddForce(-t->forward() * (Global::backForceDefault +
                                        Global::backForcePerLevel * static_cast<float>(level)),
                       ForceMode::Impulse);

    Maintainer* shell = maintainer.get();
    const Prefab* missile = nullptr;
    if (shell) missile = isMissileAoE ? &shell->upgradedMissileObject : &shell->missileObject;
    Transform* muzzle = spawnPosBullet ? spawnPosBullet.get() : t;
    GameObject* shot = nullptr;
    if (missile && *missile)
        shot = MissilePool::For(*gameObject()->scene(), shell->missileObject,
                                shell->upgradedMissileObject)
                   .Launch(*missile, muzzle->position(), muzzle->rotation());
    fire_object = shot;
    sound::PlayAt(sound::Cue::Fire, muzzle->position());
    if (shot) {
        shot->transform()->SetLocalScale(fireScale);
        // The second box is one world unit wide whatever the missile's scale.
        int boxes = 0;
        for (const auto& c : shot->components())
            if (auto* box = dynamic_cast<BoxCollider*>(c.get()); box && ++boxes == 2) {
                Vec3 size = box->size();
                box->SetSize({1.0f / fireScale.x, size.y, size.z});
                break;
            }
        fire = shot->GetComponent<BulletForward>();
        if (fire) fire->Set(t->GetSiblingIndex(), level, t->parent());
    }
    if (Transform* flash = ChildAt(t, {3, 0})) flash->gameObject()->SetActive(true);

    if (IsLocal()) {
        Image* button = (isMissileAoE ? fireUIUpgraded : fireUIDefault).get();
        if (shell) shell->Vibrate();
        if (button) {
            button->SetFillAmount(0);
            // The tween ends on a full button; the callback holds one handle only, so it fits
            // in the callback's own storage.
            Ref<PlayerBase> self = this;
            Tweens::Fill(button, 1, Global::fireTime).OnComplete([self] {
                if (self) self->fireActive = true;
            });
        } else {
            Invoke("OpenFireActive", Global::fireTime);
        }
    } else {
        // Bots are re-armed after the same cooldown as the local tank.
        Invoke("OpenFireActive", Global::fireTime);
    }
}

void PlayerBase::OpenFireActive() {
    fireActive = true;
}

void PlayerBase::MakeMissileAoE() {
    isMissileAoE = true;
    ++aoeCount;
    if (!IsLocal()) return;
    if (maintainer) maintainer->Vibrate();
    if (fireUIDefault) fireUIDefault->gameObject()->SetActive(false);
    if (fireUIUpgraded) fireUIUpgraded->gameObject()->SetActive(true);
    if (Image* ring = fireUIUpgradedTime.get()) {
        ring->SetFillAmount(1);
        Tweens::Kill(ring);
        Tweens::Fill(ring, 0, static_cast<float>(Global::powerUpTimes.at(PowerUpType::AoE)));
    }
}

void PlayerBase::MakeMissileDefault() {
    if (aoeCount <= 1) {
        isMissileAoE = false;
        if (IsLocal()) {
            if (fireUIUpgraded) fireUIUpgraded->gameObject()->SetActive(false);
            if (fireUIDefault) fireUIDefault->gameObject()->SetActive(true);
        }
    }
    --aoeCount;
}

// --- Rams and knock-back -----------------------------------------------------------------------

void PlayerBase::OnCollisionEnter(const Collision& collision) {
    GameObject* o = collision.gameObject;
    if (!o) return;
    FindShared();
    contact = KeepPoint(collision);

    if (IsBuildingTag(o)) {
        Destructible* d = o->GetComponent<Destructible>();
        if (!d) return;
        ds = d;
        targetLevel = d->level;
        if (level >= d->level) {
            OnCollision(o, targetLevel, contact.point, false, false, false);
        } else if (!isDeath) {
            d->mainLevel -= level;
            targetMainLevel = d->mainLevel;
            buildingMainBar(o->transform()->position(), d->mainLevel, d->startLevel);
            if (targetMainLevel > 0) {
                collisionTab(o, contact.point, true);
                if (IsLocal() && !isSpeedUp) ShakeCameraOnBuilding(o->CompareTag("dest"));
            } else {
                OnCollision(o, d->level, contact.point, false, false, false);
            }
        }
        if (!isDeath) sound::Ram(d->hasFallen(), contact.point);
    } else if (o->CompareTag("Player")) {
        PlayerBase* t = o->GetComponentInParent<PlayerBase>();
        if (!t || t == this) return;
        targetLevel = t->level;
        if (level >= t->level) sound::Ram(level > t->level, contact.point);
        if (level > t->level)
            OnCollision(o, t->agoDeathLevel, contact.point, true, false, false);
        else if (level == t->level)
            collisionTab(o, contact.point, true);
        else
            onDeath();
    }
}

void PlayerBase::OnCollisionStay(const Collision& collision) {
    GameObject* o = collision.gameObject;
    if (!o || !IsBuildingTag(o)) return;
    // Pressing against a building repeats the knock-back; the count restarts only inside
    // collisionTab, so it gathers across separate building contacts.
    time += Time::fixedDeltaTime();
    if (time >= kBuildingPressSeconds) collisionTab(o, contact.point, true);
    contact = KeepPoint(collision);
}

void PlayerBase::ShakeCameraOnBuilding(bool isDest) {
    Transform* cam = cameraMain.get();
    if (!cam) return;
    ShakeRest* rest = NextShakeRest();
    rest->camera = cam;
    rest->angles = cam->localEulerAngles();
    const uint32_t id = rest->id;
    Tweens::ShakeRotation(cam, 0.25f, isDest ? 1.0f : 0.25f, 2, isDest ? 90.0f : 15.0f, true)
        .OnComplete([rest, id] {
            if (rest->id == id && rest->camera)
                Tweens::LocalRotate(rest->camera.get(), rest->angles, 15);
        });
}

void PlayerBase::collisionTab(GameObject* hit_name, Vec3 contact_point, bool tab) {
    time = 0;
    int type = 1;
    if (tab) type = (hit_name && hit_name->CompareTag("dest") && hit_name->layer == 8) ? 2 : 3;
    if (LevelManager* lm = levelManager.get()) {
        GameObject* debris = lm->GetPooledObject(type);
        clonParticle_debris = debris;
        if (debris) {
            debris->SetActive(false);
            Replay(debris, contact_point);
        }
    }
    if (!tab) return;

    Rigidbody* body = rb.get();
    const Vec3 backward = -transform()->forward();
    const float perLevel = Global::backForcePerLevel * static_cast<float>(level);
    // No "BackForceFinish" is pending while no push is active (it is scheduled only when a push
    // starts, and only it ends one), so a new push has nothing to cancel.
    if (IsLocal()) {
        if (isBackForceActive) return;
        isBackForceActive = true;
        Invoke("BackForceFinish", isSpeedUp ? 0.125f : 0.25f);
        if (body) {
            body->SetVelocity(Vec3::zero());
            const float base =
                isSpeedUp ? Global::upgradedBackForceDefault : Global::backForceDefault;
            body->AddForce(backward * (base + perLevel), ForceMode::Impulse);
        }
    } else if (PlayerNPC* bot = AsBot()) {
        // The agent pauses on every ram, even while a push is already under way.
        bot->SetAgentEnabled(false);
        Invoke("OpenAgent", isSpeedUp ? 0.25f : 0.5f);
        if (isBackForceActive) return;
        if (body) body->SetVelocity(Vec3::zero());
        isBackForceActive = true;
        Invoke("BackForceFinish", 0.5f);
        if (body)
            body->AddForce(backward * (Global::backForceDefault + perLevel), ForceMode::Impulse);
    }
}

void PlayerBase::BackForceFinish() {
    isBackForceActive = false;
}

// --- Buildings ---------------------------------------------------------------------------------

void PlayerBase::OnCollidedDestructible(GameObject* building, bool crushedProp, Vec3 contact_point,
                                        bool isFromAEO, bool isMissle) {
    Destructible* d = building->GetComponent<Destructible>();
    const int worth = d ? d->level : 0;
    LevelManager* lm = levelManager.get();
    if (IsLocal()) {
        if (lm) {
            if (lm->gameMode == GameMode::Hardcore)
                lm->collectedCoin += 2 * worth;
            else if (lm->gameMode == GameMode::Classic)
                lm->collectedCoin += worth;
        }
        if (maintainer) maintainer->Vibrate();
    }

    {
        // Taken out while in use, so a nested fall makes a list of its own.
        std::vector<Collider*> colliders;
        colliders.swap(ColliderScratch());
        building->GetComponents<Collider>(colliders);
        for (Collider* col : colliders)
            col->SetEnabled(false);
        colliders.clear();
        ColliderScratch().swap(colliders);
    }
    sound::BuildingCrush(*building);

    const int type = isMissle ? 1 : (crushedProp ? 0 : 1);
    GameObject* effect = lm ? lm->GetPooledObject(type) : nullptr;
    clonParticleExplosion = effect;
    if (effect) {
        effect->SetActive(false);
        const float e = HalfDiagonal(building->GetComponentInChildren<MeshRenderer>(true));
        auto* main = effect->GetComponent<ParticleSystem>();
        if (crushedProp) {
            if (main) main->startSize = e * particleSizeCreate;
        } else {
            if (main)
                main->startSize = isFromAEO ? e * kAreaExplosionFactor : e * particleSizeCreate;
            if (auto* sparks = ChildComponent<ParticleSystem>(effect->transform(), {2}))
                sparks->startSize = isFromAEO ? kAreaSparkSize : kSparkSize;
        }
        Replay(effect, isFromAEO ? building->transform()->position() : contact_point);
    }

    if (d) d->movementForce(transform()->position(), isFromAEO);
}

}  // namespace vorx
