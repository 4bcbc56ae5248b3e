#include "game/control/player_npc.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/tween/tweens.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/destructible.h"

namespace vorx {
namespace {

// The fire timer draws whole seconds from this range (upper bound excluded): 15 to 49.
constexpr int kFireDelayMin = 15;
constexpr int kFireDelayEnd = 50;
// A hunt ends when the bot comes this close to its prey (world units).
constexpr float kCatchDistance = 1.0f;
constexpr float kGrowSeconds = 0.3f;
// Odds of the random choice: one draw in kChoiceRange hunts, the others head for a building.
constexpr int kChoiceRange = 5;
// The search values of the menu shell's constructor, for a scene without a shell.
constexpr float kDefaultRadiusIncrement = 5;
constexpr int kDefaultMaxEnlargeCount = 10;

Transform* LevelUpEffectOf(Transform* tank) {
    if (tank->childCount() <= 3 || tank->GetChild(3)->childCount() <= 1) return nullptr;
    return tank->GetChild(3)->GetChild(1);
}

Text* NameLabel(Transform* tank) {
    if (tank->childCount() == 0 || tank->GetChild(0)->childCount() == 0) return nullptr;
    return tank->GetChild(0)->GetChild(0)->gameObject()->GetComponent<Text>();
}

// The building search's scratch, shared by the bots of a thread: searches never overlap, and
// buffers that have grown to the largest search allocate nothing from then on, where each bot's
// own would grow anew (every new bot, every wider circle).
struct SearchScratch {
    struct Candidate {
        Destructible* building;
        int id;
        int level;  // read once: every circle of the batch compares it
        uint32_t circles;
    };
    // Enough for a search over a crowded district, so most matches never grow them.
    static constexpr size_t kInitialCapacity = 512;

    SearchScratch() {
        overlaps.reserve(kInitialCapacity);
        candidates.reserve(kInitialCapacity);
    }

    std::vector<SphereOverlap> overlaps;
    std::vector<Candidate> candidates;
};

thread_local SearchScratch t_search;

}  // namespace

PlayerNPC::PlayerNPC() {
    m_kind = Kind::Bot;
    RegisterInvoke<&PlayerNPC::FireTrigger>("FireTrigger");
    RegisterInvoke<&PlayerNPC::OpenAgent>("OpenAgent");
}

// --- The start hook ----------------------------------------------------------------------------

void PlayerNPC::Start() {
    LevelManager* lm = LevelManager::Instance.get();
    botAttackRadius = (lm && lm->gameMode == GameMode::Survival)
                          ? Global::SurvivalBotAttackRadiusDefault
                          : Global::OtherBotAttackRadiusDefault;
    agoDeathLevel = 1;
    levelUp_effect = LevelUpEffectOf(transform());
    overlapRadiusDefault = overlapRadius;
    levelManager = LevelManager::Instance;
    if (Text* label = NameLabel(transform())) label->text = username;
    SetAgentSpeed(moveSpeed);
    ScheduleFireTrigger();
    SetRandomTarget(0);
}

// --- Choosing a goal ---------------------------------------------------------------------------

PlayerNPC::Prey PlayerNPC::NearestPrey() const {
    // One pass, nothing kept: only the nearest is ever wanted, and positions change every step.
    const Vec3 here = transform()->position();
    Prey nearest;
    for (const auto& ref : otherPlayers) {
        PlayerBase* other = ref.get();
        if (!other || other->level >= level || other->respawnActive ||
            !other->gameObject()->activeInHierarchy())
            continue;
        const float d = Vec3::Distance(here, other->transform()->position());
        // Equal distances keep the first of otherPlayers.
        if (!nearest.tank || d < nearest.distance) nearest = {other, d};
        // No tank after a distance that is not a number counts as nearer (a tank thrown out of
        // the world must not reorder the rest).
        if (std::isnan(d)) break;
    }
    return nearest;
}

void PlayerNPC::SetRandomTarget(int exludedObjectID) {
    if (otherPlayers.empty() || !gameObject()->activeInHierarchy()) return;

    const Prey prey = NearestPrey();
    if (prey.tank && prey.distance < botAttackRadius) {
        SetTargetPlayer(prey.tank);
        return;
    }
    // No prey within reach: four draws in five go to a building, the fifth hunts anywhere (the
    // nearest prey, found above: nothing has moved since).
    if (Random::Range(0, kChoiceRange) != 0)
        SetTargetBuilding(exludedObjectID, false);
    else
        HuntOrBuilding(nullptr, &prey);
}

void PlayerNPC::SetTargetPlayer(PlayerBase* _target) {
    HuntOrBuilding(_target, nullptr);
}

void PlayerNPC::HuntOrBuilding(PlayerBase* _target, const Prey* known) {
    const auto weaker = [this] {
        for (const auto& other : otherPlayers)
            if (other && other->level < level) return true;
        return false;
    };
    if (!_target && !weaker()) {
        // Nothing to hunt: this counts as a growth step of a building search.
        ++radiusEnlargeCount;
        const int maxCount =
            maintainer ? maintainer->maxRadiusEnlargeCount : kDefaultMaxEnlargeCount;
        if (radiusEnlargeCount <= maxCount) SetTargetBuilding(0, false);
        return;
    }
    radiusEnlargeCount = 0;

    PlayerBase* chosen = nullptr;
    if (_target) {
        targetPlayer = _target;
        chosen = _target;
    } else {
        const Prey prey = known ? *known : NearestPrey();
        if (prey.tank) {
            targetPlayer = prey.tank;
            chosen = prey.tank;
        } else {
            SetTargetBuilding(0, false);
            // A bot that hunted before goes back to its last prey, over the building just set.
            chosen = targetPlayer.get();
        }
    }
    if (chosen) {
        isUsingTargetPlayer = true;
        chosen->playersThatTargetMe.push_back(this);
    }
}

void PlayerNPC::SetTargetBuilding(int exludedObjectID, bool overrideThreshold) {
    SearchBuilding(exludedObjectID, overrideThreshold);
}

void PlayerNPC::EnlargeRadius() {
    GrowSearch();
}

int PlayerNPC::LevelLimit() const {
    return level > Global::botTargetingLevelThreshold ? level + 1 : level;
}

bool PlayerNPC::SearchBuilding(int exludedObjectID, bool overrideThreshold) {
    return RunSearch({overlapRadius, exludedObjectID, overrideThreshold}, true);
}

bool PlayerNPC::GrowSearch() {
    return RunSearch({}, false);
}

bool PlayerNPC::NextCircle(SearchCircle& next) {
    ++radiusEnlargeCount;
    const int maxCount = maintainer ? maintainer->maxRadiusEnlargeCount : kDefaultMaxEnlargeCount;
    if (radiusEnlargeCount > maxCount) {
        // The search without the level limit at the largest radius has already found nothing:
        // no building is left in reach. End the search here and keep the current goal.
        radiusEnlargeCount = 0;
        overlapRadius = overlapRadiusDefault;
        return false;
    }
    // The last step searches the same circle once more, without the level limit.
    if (radiusEnlargeCount < maxCount)
        overlapRadius +=
            maintainer ? maintainer->overlapRadiusIncremental : kDefaultRadiusIncrement;
    next = {overlapRadius, 0, radiusEnlargeCount >= maxCount};
    return true;
}

bool PlayerNPC::RunSearch(SearchCircle first, bool withFirst) {
    const int layers = maintainer ? maintainer->npcLayerMask : Physics::kAllLayers;
    const Vec3 centre = transform()->position();
    const int limit = LevelLimit();
    // The circles grow step by step, and the first that holds a building the bot may take
    // decides. They are searched in batches that double in size: most searches end in the
    // first circle, and a long one costs a few passes over the world instead of one per step.
    SearchCircle circles[Physics::kMaxSpheres];
    float radii[Physics::kMaxSpheres];
    bool more = true;
    for (int batch = 1; more; batch = std::min(2 * batch, Physics::kMaxSpheres)) {
        int n = 0;
        if (withFirst) {
            circles[n++] = first;
            withFirst = false;
        }
        while (n < batch && (more = NextCircle(circles[n])))
            ++n;
        if (n == 0) break;
        for (int i = 0; i < n; ++i)
            radii[i] = circles[i].radius;
        Physics::OverlapSpheres(centre, radii, n, layers, t_search.overlaps,
                                QueryTriggerInteraction::Ignore);

        // Colliders without a building component (walls, ground) are never goals.
        std::vector<SearchScratch::Candidate>& candidates = t_search.candidates;
        candidates.clear();
        for (const SphereOverlap& hit : t_search.overlaps) {
            GameObject* go = hit.collider->gameObject();
            if (!go || !go->activeInHierarchy()) continue;
            if (Destructible* d = go->GetComponent<Destructible>())
                candidates.push_back({d, go->GetInstanceID(), d->level, hit.circles});
        }
        for (int i = 0; i < n; ++i) {
            // The strongest building the bot may take; among equal levels the first found.
            const SearchCircle& c = circles[i];
            const SearchScratch::Candidate* best = nullptr;
            for (const SearchScratch::Candidate& k : candidates) {
                if (!((k.circles >> i) & 1u) || k.id == c.excluded) continue;
                if (!c.anyLevel && k.level > limit) continue;
                if (!best || k.level > best->level) best = &k;
            }
            if (!best) continue;
            auto& chasers = best->building->playersThatTargetsMe;
            if (std::find(chasers.begin(), chasers.end(), this) == chasers.end())
                chasers.push_back(this);
            targetBuilding = best->building->transform()->position();
            FinishBuildingSearch();
            return true;
        }
    }
    return false;
}

void PlayerNPC::FinishBuildingSearch() {
    isUsingTargetPlayer = false;
    radiusEnlargeCount = 0;
    overlapRadius = overlapRadiusDefault;
    DriveTo(targetBuilding);
}

void PlayerNPC::DriveTo(Vec3 point) {
    NavMeshAgent* a = agent.get();
    m_destinationPending = a && !a->SetDestination(point);
}

// --- Every physics step ------------------------------------------------------------------------

void PlayerNPC::Move() {
    NavMeshAgent* a = agent.get();
    if (!a || !a->isActiveAndEnabled()) return;
    if (isUsingTargetPlayer) {
        PlayerBase* prey = targetPlayer.get();
        if (!prey) return;
        if (Vec3::Distance(transform()->position(), prey->transform()->position()) >=
            kCatchDistance)
            DriveTo(prey->transform()->position());
        else
            SetRandomTarget(0);
    } else if (m_destinationPending) {
        // The agent drives to targetBuilding by itself once it holds the destination.
        DriveTo(targetBuilding);
    }
}

// --- Timers and the knock-back pause -----------------------------------------------------------

void PlayerNPC::ScheduleFireTrigger() {
    Invoke("FireTrigger", static_cast<float>(Random::Range(kFireDelayMin, kFireDelayEnd)));
}

void PlayerNPC::FireTrigger() {
    // Fire does nothing while dead, during the start countdown or until re-armed (the tank
    // core re-arms a bot Global::fireTime after each shot).
    Fire();
    ScheduleFireTrigger();
}

void PlayerNPC::OpenAgent() {
    if (!gameObject()->activeInHierarchy()) return;
    // Rams against a building the bot cannot beat repeat every half second, and each schedules
    // its own "OpenAgent": an earlier call that comes due while a later pause still runs would
    // switch the agent on at the very moment of the new push and drive the bot straight back
    // into the building, pinned there. The pause ends with the last one.
    if (IsInvoking("OpenAgent")) return;
    SetAgentEnabled(true);
    // A hunting bot is sent back to its prey by the next Move.
    DriveTo(targetBuilding);
}

// --- Growth, death and respawn -----------------------------------------------------------------

void PlayerNPC::ScaleUp() {
    Transform* t = transform();
    const Vec3 grow = maintainer ? maintainer->scaleUpAmount : Vec3::zero();
    Tweens::Scale(t, t->localScale() + grow, kGrowSeconds);
    if (!levelUp_effect) levelUp_effect = LevelUpEffectOf(t);
    if (levelUp_effect) {
        GameObject* effect = levelUp_effect->gameObject();
        effect->SetActive(false);
        effect->SetActive(true);
    }
}

void PlayerNPC::Respawn() {
    Transform* points = levelManager ? levelManager->spawnPosition.get() : nullptr;
    const int count = points ? points->childCount() : 0;
    if (count == 0) {
        setRespawnPosition(transform()->position());
        return;
    }
    setRespawnPosition(points->GetChild(Random::Range(0, count))->position());
}

void PlayerNPC::setRespawnPosition(Vec3 _spawnPos) {
    transform()->SetPosition(_spawnPos);
    SetAgentSpeed(moveSpeed);

    if (playerUI) playerUI->SetActive(true);
    if (meshCol) meshCol->gameObject()->SetActive(true);
    if (maintainer) transform()->SetLocalScale(maintainer->scaleDefault);

    if (stepSlider) stepSlider->SetFillAmount(0);
    level = 1;
    if (levelText) levelText->text = "Level 1";

    if (renderer) renderer->SetActive(true);
    isRespawning = false;
    isDeath = false;

    SetRandomTarget(0);
    ScheduleFireTrigger();
}

void PlayerNPC::OnDeath() {
    overlapRadius = overlapRadiusDefault;
    onDeathParticle();

    SetAgentSpeed(0);
    if (playerUI) playerUI->SetActive(false);
    CancelInvoke("FireTrigger");

    level_step = 0;
    if (stepSlider) stepSlider->SetFillAmount(0);

    isRespawning = true;
    isUsingTargetPlayer = false;

    // What a later kill of this bot is worth.
    agoDeathLevel = level;
    level = 1;
    if (levelText) levelText->text = "Level 1";

    if (meshCol) meshCol->gameObject()->SetActive(false);
    if (renderer) renderer->SetActive(false);

    LevelManager* lm = levelManager.get();
    if (lm && lm->gameMode == GameMode::Survival) {
        // Out for the rest of the match.
        respawnActive = false;
        gameObject()->SetActive(false);
    } else {
        respawnActive = true;
    }
}

void PlayerNPC::ChangeSpeedParticulesActiveness(bool isActive) {
    if (speedParticules) speedParticules->SetActive(isActive);
}

// --- The agent ---------------------------------------------------------------------------------

float PlayerNPC::agentSpeed() const {
    const NavMeshAgent* a = agent.get();
    return a ? a->speed() : m_agentSpeed;
}

void PlayerNPC::SetAgentSpeed(float speed) {
    if (NavMeshAgent* a = agent.get())
        a->SetSpeed(speed);
    else
        m_agentSpeed = speed;
}

bool PlayerNPC::agentEnabled() const {
    const NavMeshAgent* a = agent.get();
    return a ? a->enabled() : m_agentEnabled;
}

void PlayerNPC::SetAgentEnabled(bool enabled) {
    if (NavMeshAgent* a = agent.get())
        a->SetEnabled(enabled);
    else
        m_agentEnabled = enabled;
}

}  // namespace vorx
