/*
 * Runs a pickup as a loop of offer, take, effect and return. A trigger contact finds the tank,
 * hides the pickup, stores the taker and applies the effect, then a delayed call by name brings
 * the pickup back, directly or after undoing the effect. The taker and the kind are both read
 * again when the effect ends, so neither may change while it runs. Speed is added and later
 * subtracted as a plain amount, and area missiles are counted by the tank itself.
 */
#include "game/tanks/power_up.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/tween/tweens.h"
#include "game/control/player_npc.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/presentation/sound_cues.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

// Must equal the number of kinds: it is the exclusive upper bound of the random draw, so 3 yields
// 0, 1 or 2.
constexpr int kKindCount = 3;
// Camera shake while the local tank's speed boost starts.
constexpr float kSpeedShakeSeconds = 5.0f;
constexpr float kSpeedShakeStrength = 0.5f;

// Read at both the start and the end of a boost, so the table entry must stay the same in between
// for the two to cancel out.
int SpeedBonus() {
    return Global::powerUpValues.at(PowerUpType::Speed);
}

}  // namespace

PowerUp::PowerUp() {
    RegisterInvoke<&PowerUp::RestorePowerUp>("RestorePowerUp");
    RegisterInvoke<&PowerUp::EndPlayerBenefits>("EndPlayerBenefits");
}

void PowerUp::OnEnable() {
    colliderObj = gameObject()->GetComponent<Collider>();
}

void PowerUp::OnTriggerEnter(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go->CompareTag("Player")) return;
    // The tank sits on the collision body's parent; a "Player" collider without one is ignored.
    Transform* parent = go->transform()->parent();
    PlayerBase* tank = parent ? parent->gameObject()->GetComponent<PlayerBase>() : nullptr;
    if (!tank) return;

    // No child has index -1, so this hides them all.
    ShowOnly(-1);
    // With the collider off, no second tank can replace the stored taker before the effect has
    // been undone.
    if (colliderObj) colliderObj->SetEnabled(false);
    player = tank;
    sound::Pickup(powerUpType, transform()->position());
    StartPlayerBenefits();
    if (durationType == DurationType::Infinite) {
        Invoke("RestorePowerUp", static_cast<float>(Random::Range(5, 10)));
    } else {
        // Leaves a single end call pending; a leftover one would cut this effect short and
        // subtract the bonus twice.
        CancelInvoke("EndPlayerBenefits");
        Invoke("EndPlayerBenefits", static_cast<float>(effectDuration));
    }
}

void PowerUp::StartPlayerBenefits() {
    PlayerBase* p = player.get();
    if (!p) return;
    switch (powerUpType) {
        case PowerUpType::Level:
            // The amount must be above 0, since LevelUp treats 0 as a request to spend gathered
            // steps.
            p->LevelUp(Global::powerUpValues.at(PowerUpType::Level));
            break;
        case PowerUpType::Speed:
            if (dynamic_cast<PlayerUser*>(p)) {
                if (Maintainer::Instance) Maintainer::Instance->Vibrate();
                p->moveSpeed += static_cast<float>(SpeedBonus());
                if (Transform* cam = p->cameraMain.get()) {
                    Tweens::Kill(cam);
                    Tweens::ShakeRotation(cam, kSpeedShakeSeconds, kSpeedShakeStrength, 10, 90,
                                          false);
                }
            } else if (auto* bot = dynamic_cast<PlayerNPC*>(p)) {
                bot->SetAgentSpeed(bot->agentSpeed() + static_cast<float>(SpeedBonus()));
            }
            p->isSpeedUp = true;
            p->ChangeSpeedParticulesActiveness(true);
            break;
        case PowerUpType::AoE:
            p->MakeMissileAoE();
            break;
    }
}

// Takes off only the bonus, so speed gained meanwhile stays: with a bonus of 2, 5 becomes 7, a
// level-up makes it 7.05, and the end leaves 5.05.
void PowerUp::EndPlayerBenefits() {
    if (PlayerBase* p = player.get()) {
        switch (powerUpType) {
            case PowerUpType::Speed:
                if (auto* bot = dynamic_cast<PlayerNPC*>(p)) {
                    bot->SetAgentSpeed(bot->agentSpeed() - static_cast<float>(SpeedBonus()));
                    p->isSpeedUp = false;
                } else if (dynamic_cast<PlayerUser*>(p)) {
                    p->moveSpeed -= static_cast<float>(SpeedBonus());
                    p->isSpeedUp = false;
                    if (Transform* cam = p->cameraMain.get())
                        Tweens::LocalRotate(cam, Global::cameraDefRot, 1);
                }
                p->ChangeSpeedParticulesActiveness(false);
                break;
            case PowerUpType::AoE:
                p->MakeMissileDefault();
                break;
            case PowerUpType::Level:
                break;
        }
    }
    // Outside the null check, so the pickup returns even when its taker is gone.
    RestorePowerUp();
}

void PowerUp::RestorePowerUp() {
    // The kinds in declaration order: a random position picks the kind declared there.
    Offer(static_cast<PowerUpType>(Random::Range(0, kKindCount)));
}

void PowerUp::Offer(PowerUpType type) {
    powerUpType = type;
    // Having an entry in the time table is what makes a kind timed.
    if (auto it = Global::powerUpTimes.find(powerUpType); it != Global::powerUpTimes.end()) {
        durationType = DurationType::Timed;
        effectDuration = it->second;
    } else {
        durationType = DurationType::Infinite;
        effectDuration = -1;
    }
    if (colliderObj) colliderObj->SetEnabled(true);
    ShowOnly(static_cast<int>(type));
}

void PowerUp::ShowOnly(int child) {
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        t->GetChild(i)->gameObject()->SetActive(i == child);
}

}  // namespace vorx
