#include "app/sim.h"

#include "app/autopilot.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/text.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

namespace vorx {

const char* GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::Survival: return "survival";
        case GameMode::Classic: return "classic";
        case GameMode::Hardcore: return "hardcore";
    }
    return "classic";
}

std::optional<GameMode> ParseGameMode(std::string_view name) {
    if (name == "survival") return GameMode::Survival;
    if (name == "classic") return GameMode::Classic;
    if (name == "hardcore") return GameMode::Hardcore;
    return std::nullopt;
}

namespace {

std::string Headline(const LevelManager& lm) {
    const Ref<Text>* t = &lm.endText;
    if (lm.gameMode == GameMode::Survival) t = &lm.endPopupSurvivalTitleText;
    if (lm.gameMode == GameMode::Hardcore) t = &lm.endPopupHardcoreTitleText;
    return *t ? (*t)->text : std::string();
}

}  // namespace

MatchResult RunMatch(const SimOptions& options) {
    auto wallStart = std::chrono::steady_clock::now();
    MatchResult r;
    r.mode = options.mode;
    r.seed = options.seed;

    Random::InitState(options.seed);
    // The match reads its mode from the profile, as when chosen in the menu.
    Global::set_gameMode(static_cast<int>(options.mode));

    GameRuntime runtime;
    GameScene& scene = runtime.scene();

    double t = 0;
    auto step = [&] {
        runtime.Step(options.frameSeconds);
        t = Time::realtimeSinceStartup();
        if (PlayerBase* local = scene.localTank()) r.maxLevel = std::max(r.maxLevel, local->level);
    };
    while (t + 1e-9 < options.startDelay) step();

    LevelManager* lm = LevelManager::Instance.get();
    if (!lm) return r;
    lm->GameStart();
    Autopilot pilot(scene);
    while (!lm->gameEnd && t < options.maxSeconds) {
        pilot.BeforeFrame();
        step();
    }

    r.ended = lm->gameEnd;
    r.simSeconds = t;
    r.headline = r.ended ? Headline(*lm) : std::string();
    r.coins = lm->collectedCoin;
    if (PlayerBase* local = scene.localTank()) {
        r.score = local->score;
        r.destroyed = local->stats.buildings;
        r.kills = local->stats.kills;
        r.maxLevel = std::max(r.maxLevel, local->stats.maxLevel);
    }
    if (r.ended && options.mode == GameMode::Survival) {
        int botsAlive = 0;
        for (auto& tank : lm->playerList)
            if (tank && tank != lm->playerLocal && !tank->isDeath) ++botsAlive;
        r.place = botsAlive + 1;
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

std::string ToJson(const MatchResult& r) {
    nlohmann::ordered_json j;
    j["mode"] = GameModeName(r.mode);
    j["seed"] = r.seed;
    j["headline"] = r.ended ? nlohmann::ordered_json(r.headline) : nlohmann::ordered_json(nullptr);
    j["place"] = r.place ? nlohmann::ordered_json(*r.place) : nlohmann::ordered_json(nullptr);
    j["score"] = r.score;
    j["coins"] = r.coins;
    j["destroyed"] = r.destroyed;
    j["kills"] = r.kills;
    j["max_level"] = r.maxLevel;
    j["sim_seconds"] = std::round(r.simSeconds * 1000.0) / 1000.0;
    j["wall_seconds"] = std::round(r.wallSeconds * 10000.0) / 10000.0;
    return j.dump();
}

}  // namespace vorx
