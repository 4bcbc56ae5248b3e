#include "game/tanks/destructible.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_obstacle.h"
#include "engine/tween/tweens.h"
#include "game/match/global.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

/// The chasers of a falling building, walked from a copy. One list for every building, taken
/// out while in use, so a fall allocates nothing (a nested fall makes a list of its own).
std::vector<Ref<PlayerBase>>& ChaserScratch() {
    static std::vector<Ref<PlayerBase>> list = [] {
        std::vector<Ref<PlayerBase>> v;
        v.reserve(32);
        return v;
    }();
    return list;
}

}  // namespace

void Destructible::Awake() {
    startLevel = mainLevel;
    // Made while the scene loads: a bot choosing this building, or its fall, allocates nothing.
    playersThatTargetsMe.reserve(12);  // every bot of the largest match
    (void)ChaserScratch();
}

void Destructible::movementForce(Vec3 player, bool isFromAEO) {
    _player = player;
    m_fallen = true;
    GameObject* go = gameObject();
    // Paths open through the lot at once.
    if (auto* obstacle = go->GetComponent<NavMeshObstacle>()) obstacle->Carve();
    if (isFromAEO) {
        go->SetActive(false);
    } else {
        // Shrink over the whole delay while moving to the tank over half of it; the building is
        // gone when the move completes.
        Transform* t = transform();
        Ref<GameObject> self = go;
        Tweens::Scale(t, Vec3::zero(), Global::destructibleDeathDelay);
        Tweens::Move(t, player, Global::destructibleDeathDelay * 0.5f).OnComplete([self] {
            if (self) self->SetActive(false);
        });
    }
    // Walk a copy: a bot that chooses again may add itself to this very list.
    if (!playersThatTargetsMe.empty()) {
        const int id = go->GetInstanceID();
        std::vector<Ref<PlayerBase>> chasers;
        chasers.swap(ChaserScratch());
        chasers.assign(playersThatTargetsMe.begin(), playersThatTargetsMe.end());
        for (auto& bot : chasers)
            if (bot) bot->SetRandomTarget(id);
        chasers.clear();
        ChaserScratch().swap(chasers);
    }
}

}  // namespace vorx
