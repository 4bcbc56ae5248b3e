/*
 * Folds the game's state into one 64-bit FNV-1a value by feeding field after field into a running
 * Hasher. Each step starts from the hash so far, so the order of the Add calls and the width of
 * each value are part of the result: moving a line or changing a field's type gives another number
 * for the same game.
 */
#include "scene/state_hash.h"

#include <cstring>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/io/replay_file.h"
#include "game/match/level_manager.h"
#include "game/tanks/destructible.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

struct Hasher {
    uint64_t h = kFnvOffset;
    template <class T>
    void Add(T v) {
        h = Fnv1a(&v, sizeof v, h);
    }
    void Add(bool v) { Add(static_cast<uint8_t>(v)); }
    void Add(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Add(bits);
    }
    void Add(Vec3 v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(Quat q) {
        Add(q.x);
        Add(q.y);
        Add(q.z);
        Add(q.w);
    }
};

void AddTank(Hasher& h, const PlayerBase* tank) {
    // The presence flag goes in first, so an empty list entry still counts.
    h.Add(tank != nullptr);
    if (!tank) return;
    h.Add(tank->gameObject()->activeSelf());
    h.Add(tank->transform()->position());
    h.Add(tank->transform()->rotation());
    h.Add(tank->level);
    h.Add(tank->level_step);
    h.Add(tank->score);
    h.Add(tank->isDeath);
    h.Add(tank->respawning());
    h.Add(tank->stats.buildings);
    h.Add(tank->stats.kills);
    h.Add(tank->stats.deaths);
}

}  // namespace

uint64_t GameStateHash(const Scene& scene) {
    Hasher h;
    const Random::State r = Random::state();
    h.Add(r.s0);
    h.Add(r.s1);
    h.Add(r.s2);
    h.Add(r.s3);
    h.Add(Time::gameNs());

    if (const LevelManager* lm = LevelManager::Instance.get()) {
        h.Add(lm->startdown);
        h.Add(lm->countdown);
        h.Add(lm->gameEnd);
        h.Add(lm->isGameStarting);
        h.Add(lm->collectedCoin);
        h.Add(lm->totalCollectedCoin);
        h.Add(lm->totalDestructed);
        // The width of size_t depends on the platform; a fixed 32 bits does not.
        h.Add(static_cast<uint32_t>(lm->playerList.size()));
        for (const Ref<PlayerBase>& tank : lm->playerList)
            AddTank(h, tank.get());
    }
    // Buildings in creation order, one bit each: standing or fallen (or gone).
    uint64_t bits = 0;
    int n = 0;
    for (const auto& go : scene.objects()) {
        if (!go || go->IsDestroying()) continue;
        const Destructible* building = go->GetComponent<Destructible>();
        if (!building) continue;
        // Standing, fallen, standing gives binary 010, which is 2. The word is fed in after 64
        // buildings, before another shift would push the first bit out.
        bits = (bits << 1) | (building->hasFallen() ? 1u : 0u);
        if (++n % 64 == 0) {
            h.Add(bits);
            bits = 0;
        }
    }
    // The last, partly filled word. Three standing buildings and five both leave 0 here; the count
    // tells them apart.
    h.Add(bits);
    h.Add(n);
    return h.h;
}

}  // namespace vorx
