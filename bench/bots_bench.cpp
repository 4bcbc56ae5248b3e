// One whole fixed-step frame of the arena with N bots playing: the committed city (1206 buildings
// with their colliders and nav obstacles), the baked nav mesh, and N bots from the bot template
// choosing goals, driving their agents, ramming, firing and respawning (a Classic match). The
// timed loop is Engine::Step(0.02): the bots' physics step (Move, the respawn countdown), the
// crowd update, the physics step with contact dispatch, delayed calls, tweens and destruction.
// Each repetition builds the arena afresh and plays 5 s before 30 s of timed steps, so the city
// is as standing as in a match. Budget: 250 us per step with 200 bots, and a cost per bot that
// stays flat from 8 to 200 bots (the `per_bot` counter: microseconds of the step per bot). Run
// with --benchmark_filter=Bots; report the median.

#include <benchmark/benchmark.h>

#include "bench/bench_data.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_system.h"
#include "engine/physics/physics_world.h"
#include "engine/tween/tween_system.h"
#include "game/control/player_npc.h"
#include "game/frontend/maintainer.h"
#include "game/match/level_manager.h"
#include "scene/arena_data.h"
#include "scene/city.h"
#include "scene/tank_prefabs.h"

namespace vorx {
namespace {

constexpr double kStep = 0.02;
// Bots stand this far apart on the roads at the start.
constexpr float kSpacing = 6.0f;

using Data = bench::ArenaFiles;

// Road points clear of every building, `kSpacing` apart, for the bots' start.
std::vector<Vec3> StartPoints(const ArenaData& arena, int count) {
    std::vector<Vec3> out;
    const ArenaBounds& b = arena.bounds;
    for (float z = b.minZ + 4; z < b.maxZ - 4 && static_cast<int>(out.size()) < count;
         z += kSpacing)
        for (float x = b.minX + 4; x < b.maxX - 4 && static_cast<int>(out.size()) < count;
             x += kSpacing) {
            if (!OnRoad(arena, x, z)) continue;
            bool clear = true;
            for (const BuildingDef& building : arena.buildings)
                if (FootprintContains(building, x, z, 2.0f)) {
                    clear = false;
                    break;
                }
            if (clear) out.push_back({x, 0.6f, z});
        }
    return out;
}

// The systems go before the engine's scene is torn down (declared after it).
struct Arena {
    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<NavSystem> nav;
    PhysicsWorld physics;
    TweenSystem tweens{engine};
    std::vector<PlayerNPC*> bots;

    Arena(Data& d, int botCount) {
        d.mesh->RestoreObstacles();
        nav = std::make_unique<NavSystem>(*d.mesh, botCount + 8);
        engine.AddSystem(nav.get());  // agents first, physics resolves their contacts
        engine.AddSystem(&physics);
        ConfigureTankLayers();
        Random::InitState(1206);

        Scene& s = engine.scene();
        Scene::BuildScope scope(s);
        BuildCity(s, d.arena);
        ApplyMaintainerDef(*s.CreateGameObject("Maintainer")->AddComponent<Maintainer>());
        GameObject* world = s.CreateGameObject("World");
        Transform* players = s.CreateGameObject("Players", world->transform())->transform();
        Transform* spawns = s.CreateGameObject("SpawnPoints", world->transform())->transform();
        for (const SpawnPointDef& p : d.arena.spawnPoints)
            s.CreateGameObject("SpawnPoint", spawns)->transform()->SetPosition(p.position);
        auto* lm = s.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
        lm->gameMode = GameMode::Classic;
        lm->isGameStarting = false;  // in play: bots fire on their timers
        lm->players = players;
        lm->spawnPosition = spawns;
        lm->pools = BuildEffectPools(s, world->transform(), d.arena.pools);

        for (const Vec3& p : StartPoints(d.arena, botCount)) {
            PlayerNPC* bot = BuildBotTank(s, players);
            bot->transform()->SetPosition(p);
            bot->username = "bot" + std::to_string(bots.size());
            bots.push_back(bot);
        }
        // Every tank knows every other one, as the spawner arranges.
        for (PlayerNPC* bot : bots)
            for (PlayerNPC* other : bots)
                if (other != bot) bot->otherPlayers.push_back(other);
    }

    void Play() {
        for (PlayerNPC* bot : bots)
            bot->SetEnabled(true);
    }
};

void BM_BotsFixedStep(benchmark::State& state) {
    Data* d = bench::SharedArenaFiles();
    if (!d) return state.SkipWithError("cannot load the committed arena and nav mesh");
    const int wanted = static_cast<int>(state.range(0));
    Arena arena(*d, wanted);
    if (static_cast<int>(arena.bots.size()) < wanted)
        return state.SkipWithError("not enough clear road points for the bots");
    arena.Play();
    // Into the steady state: goals chosen, paths found, everyone on the move.
    for (int i = 0; i < 250; ++i)
        arena.engine.Step(kStep);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        arena.engine.Step(kStep);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int buildings = 0, alive = 0, driving = 0;
    for (PlayerNPC* bot : arena.bots) {
        buildings += bot->stats.buildings;
        alive += bot->isDeath ? 0 : 1;
        driving += bot->agentEnabled() ? 1 : 0;
    }
    state.counters["buildings"] = buildings;
    state.counters["alive"] = alive;
    state.counters["driving"] = driving;
    state.counters["in_crowd"] = arena.nav->agentCount();
    state.counters["per_bot"] =
        seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(wanted);
}
BENCHMARK(BM_BotsFixedStep)
    ->ArgName("bots")
    ->Arg(8)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(1500)  // 30 s of play after the warm-up, as in a match
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorx
