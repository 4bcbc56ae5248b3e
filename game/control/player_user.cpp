/*
 * Runs the local tank: steering from the stick in each physics step, death and return, and the
 * score, kill and building displays. OnDeath hides the tank, freezes its body and sets
 * isRespawning; Move then shows the countdown from respawnTime. Respawn looks for a free spawn
 * point and hands its position to SetDefaults, which undoes what OnDeath did and clears isDeath
 * and isRespawning, so that Move can steer again. Scene references are tested before use, so a
 * tank with parts missing skips the matching effect.
 */
#include "game/control/player_user.h"

#include <cmath>

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tweens.h"
#include "engine/ui/animation.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/control/player_npc.h"
#include "game/control/variable_joystick.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/match/spawn_point_available.h"
#include "game/presentation/camera_follow.h"
#include "game/presentation/sound_cues.h"

namespace vorx {
namespace {

// A half turn takes about half a second (180 / 350); a physics step of 0.02 s turns at most 7
// degrees.
constexpr float kTurnDegreesPerSecond = 350.0f;
constexpr float kRadToDeg = 57.29578f;
constexpr Vec3 kRespawnScale{5, 5, 5};
constexpr int kRespawnStepMax = 10;
constexpr int kCoinsPerKill = 15;
constexpr float kGrowSeconds = 0.3f;
// Spawn-point draws before giving up on chance and scanning for a free point.
constexpr int kMaxSpawnDraws = 64;

// The label sits on the first child of the tank's first child. Both child counts are tested before
// GetChild; null means there is no label to write to.
Text* NameLabel(Transform* tank) {
    if (tank->childCount() == 0 || tank->GetChild(0)->childCount() == 0) return nullptr;
    return tank->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>();
}

bool IsFree(Transform* point) {
    // A point without the marker component counts as free.
    auto* marker = point->gameObject()->GetComponent<SpawnPointAvailable>();
    return !marker || marker->isAvailable;
}

}  // namespace

void PlayerUser::SetUsername() {
    username = Global::username();
    if (Text* label = NameLabel(transform())) label->text = username;
}

void PlayerUser::Move() {
    // Comes before the isDeath test below, which would otherwise stop the countdown display of a
    // dead tank.
    if (isRespawning) {
        if (countDownText) countDownText->text = fmt::Int(Mathf::RoundToInt(respawnTime));
        // Maps 5 s left to a full ring and 1 s to an empty one: at 3 s the fill is (3 - 1) * 0.25
        // = 0.5.
        if (countDownImage) countDownImage->SetFillAmount((respawnTime - 1) * 0.25f);
    }
    if (isDeath || !canSteer) return;

    float h = 0, v = 0;
    if (VariableJoystick* stick = variableJoystick.get()) {
        h = stick->Horizontal();
        v = stick->Vertical();
    }
    // Stick directions are world directions: up is +z, right is +x. Exactly 0 means no input
    // (the stick at rest, or pushed exactly straight up).
    heading = std::atan2(h, v);
    // Stick fully right gives atan2(1, 0), a quarter turn, so 90 degrees about up. At rest
    // moveRotate keeps its last value, and the tank finishes a turn already begun.
    if (heading != 0) moveRotate = Quat::AngleAxis(heading * kRadToDeg, Vec3::up());

    const float dt = Time::fixedDeltaTime();
    Transform* t = transform();
    // Driving moves the transform directly (not a force); only the stick's direction counts.
    if (Global::rcAutoForward == 1 || heading != 0)
        t->SetPosition(t->position() + t->forward() * (moveSpeed * dt));
    // Four zeros are no rotation, so there is nothing to turn towards. The turn follows the move,
    // so this step was still driven along the old facing and a change of direction becomes an arc.
    if (!(moveRotate == Quat{0, 0, 0, 0}))
        t->SetRotation(Quat::RotateTowards(t->rotation(), moveRotate, kTurnDegreesPerSecond * dt));
}

void PlayerUser::SetDefaults(Vec3 _spawnPos) {
    if (playerUI) playerUI->SetActive(true);
    transform()->SetPositionAndRotation(_spawnPos, SpawnPointAvailable::FacingIntoArena(_spawnPos));
    if (meshCol) meshCol->gameObject()->SetActive(true);

    isDeath = false;
    // Cleared only here, not in OnDeath, so the kill count of the ended life stays on display
    // during the countdown.
    kill = 0;
    if (killText) killText->text = "0";
    if (stepSlider) stepSlider->SetFillAmount(0);
    level = 1;
    if (levelText) levelText->text = "Level 1";

    if (renderer) renderer->SetActive(true);
    isRespawning = false;
    // Pairs with SetIsKinematic(true) in OnDeath; without it the body would ignore forces after
    // the respawn.
    if (rb) rb->SetIsKinematic(false);
    levelStepMax = kRespawnStepMax;
    transform()->SetLocalScale(kRespawnScale);
}

void PlayerUser::Respawn() {
    if (countdownPanel) countdownPanel->SetActive(false);

    Transform* points = levelManager ? levelManager->spawnPosition.get() : nullptr;
    const int count = points ? points->childCount() : 0;
    // Without a level manager or spawn points the tank comes back where it died.
    if (count == 0) {
        SetDefaults(transform()->position());
        return;
    }
    // Draw until a free point comes up. After many misses take the first free point; with
    // every point occupied, take the last one drawn rather than wait.
    int index = 0;
    // The limit keeps this loop from running forever when all points are occupied. With one free
    // point in ten, 64 draws all miss about once in 850 times.
    for (int attempt = 0; attempt < kMaxSpawnDraws; ++attempt) {
        index = Random::Range(0, count);
        if (IsFree(points->GetChild(index))) {
            SetDefaults(points->GetChild(index)->position());
            return;
        }
    }
    for (int i = 0; i < count; ++i)
        if (IsFree(points->GetChild(i))) {
            index = i;
            break;
        }
    SetDefaults(points->GetChild(index)->position());
}

// Survival ends the match here, while other modes, or a scene without a level manager, leave the
// tank waiting for Respawn.
void PlayerUser::OnDeath() {
    LevelManager* lm = levelManager.get();
    const bool survival = lm && lm->gameMode == GameMode::Survival;

    // The bots' reach grew with every level-up of this tank; a death undoes it.
    for (auto& other : otherPlayers)
        if (auto* bot = dynamic_cast<PlayerNPC*>(other.get()))
            bot->botAttackRadius = survival ? Global::SurvivalBotAttackRadiusDefault
                                            : Global::OtherBotAttackRadiusDefault;

    if (rb) rb->SetIsKinematic(true);
    sound::Play(sound::Cue::Death);
    onDeathParticle();
    if (meshCol) meshCol->gameObject()->SetActive(false);
    if (renderer) renderer->SetActive(false);
    if (playerUI) playerUI->SetActive(false);
    if (countDownImage) countDownImage->SetFillAmount(0);
    if (countdownPanel) countdownPanel->SetActive(true);

    level_step = 0;
    if (killText) killText->text = fmt::Int(kill);
    if (stepSlider) stepSlider->SetFillAmount(0);
    if (maintainer) maintainer->Vibrate();
    level = 1;
    isRespawning = true;
    if (levelText) levelText->text = "Level 1";

    if (!survival) {
        // While this is set, the bots' NearestPrey passes over the tank.
        respawnActive = true;
    } else {
        respawnActive = false;
        if (lm) lm->GameEnd(false);
    }

    // A growth step still pending or under way would enlarge the dead tank and push the camera
    // out for the whole next life: it is dropped.
    CancelInvoke("ScaleUp");
    Tweens::Kill(transform());
    // The scale is set after the tween is killed, since a running tween would write its own value
    // over it. SetDefaults later replaces it with kRespawnScale.
    if (maintainer) {
        if (CameraFollow* camera = maintainer->cameraFollow.get()) camera->Default();
        transform()->SetLocalScale(maintainer->scaleDefault);
    }
}

void PlayerUser::ScaleUp() {
    if (maintainer)
        if (CameraFollow* camera = maintainer->cameraFollow.get()) camera->Enlarge();
    Transform* t = transform();
    const Vec3 grow = maintainer ? maintainer->scaleUpAmount : Vec3::zero();
    // The end size counts from the scale at the moment of the call: 5 plus a step of 1 ends at 6.
    // Without a maintainer the size stays as it is.
    Tweens::Scale(t, t->localScale() + grow, kGrowSeconds);
    if (levelUp_effect) {
        GameObject* effect = levelUp_effect->gameObject();
        // Switched off first because activating an object that is already active does nothing, and
        // the effect would not replay.
        effect->SetActive(false);
        effect->SetActive(true);
    }
}

void PlayerUser::OnCollidedPlayer() {
    if (maintainer) maintainer->Vibrate();
    sound::Play(sound::Cue::Kill);
    ++kill;
    if (killText) killText->text = fmt::Int(kill);
    // Coins add up across lives, 45 after three kills; SetDefaults resets kill but leaves them
    // alone.
    if (levelManager) levelManager->collectedCoin += kCoinsPerKill;
}

void PlayerUser::hitTextAnim(bool hitObject, int value, Vec3 hitPosition, int index) {
    Transform* entry = nullptr;
    if (Transform* pool = textMeshPool.get(); pool && index >= 0 && index < pool->childCount())
        entry = pool->GetChild(index);
    exp_killMesh = (entry && entry->childCount() > 0)
                       ? entry->GetChild(0)->gameObject()->GetComponent<Text>()
                       : nullptr;
    // Slots 0 to 10 are used: after slot 10 the next award starts again at 0.
    if (index > 9) textIndex = -1;

    // A text found here also proves that entry is not null, which SetPosition below relies on. An
    // index outside the pool ends here.
    Text* mesh = exp_killMesh.get();
    if (!mesh) return;
    mesh->text = "+" + fmt::Int(value) + (hitObject ? "Kill" : "XP");
    // The text grows with the tank: scale 1 gives size 150, scale 5 gives 164 (rounded down) and
    // scale 15 gives 200.
    mesh->fontSize =
        static_cast<int>(std::floor((transform()->localScale().x - 1.0f) / 14.0f * 50.0f + 150.0f));
    entry->SetPosition(hitPosition);
    if (auto* anim = mesh->gameObject()->GetComponent<Animation>()) anim->Play();
}

// One bar serves all buildings: each call moves it to the given position. startLevel is the
// divisor and must not be 0; the casts keep 3 of 4 levels at 0.75, where integer division would
// give 0.
void PlayerUser::buildingMainBar(Vec3 position, int mainLevel, int startLevel) {
    Transform* bar = buildingBarImage.get();
    if (!bar) return;
    bar->gameObject()->SetActive(true);
    if (bar->childCount() > 0 && bar->GetChild(0)->childCount() > 0)
        if (auto* fill = bar->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Image>())
            fill->SetFillAmount(static_cast<float>(mainLevel) / static_cast<float>(startLevel));
    bar->SetPosition(position + (maintainer ? maintainer->buildingBarOffset : Vec3::zero()));
}

void PlayerUser::ChangeSpeedParticulesActiveness(bool isActive) {
    if (speedParticules) speedParticules->SetActive(isActive);
}

}  // namespace vorx
