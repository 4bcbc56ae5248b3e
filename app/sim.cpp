/*
 * Plays whole matches without a display and turns their outcome into text. RunMatch seeds the
 * random generator and sets the mode, builds the runtime, steps it with an autopilot until the
 * match ends or time runs out, and gathers a MatchResult from the level manager and the tanks.
 * That result can be printed as a row, written as a JSON line, read back from one, or added to a
 * SimSummary. The JSON writer and reader must agree on member names, types and rounding, because
 * summaries are also rebuilt from the lines.
 */
#include "app/sim.h"

#include "app/autopilot.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/control/player_npc.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

namespace vorx {

// These names are also the "mode" values in the JSON lines, so ParseGameMode has to accept each of
// them. The return after the switch covers a value outside the listed cases.
const char* GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::Survival:
            return "survival";
        case GameMode::Classic:
            return "classic";
        case GameMode::Hardcore:
            return "hardcore";
    }
    return "classic";
}

// The match is exact and case-sensitive: "Classic" gives nullopt.
std::optional<GameMode> ParseGameMode(std::string_view name) {
    if (name == "survival") return GameMode::Survival;
    if (name == "classic") return GameMode::Classic;
    if (name == "hardcore") return GameMode::Hardcore;
    return std::nullopt;
}

namespace {

// Picks the text that the mode's end screen uses as its title, with endText as the Classic case. A
// null reference gives an empty string.
std::string Headline(const LevelManager& lm) {
    const Ref<Text>* t = &lm.endText;
    if (lm.gameMode == GameMode::Survival) t = &lm.endPopupSurvivalTitleText;
    if (lm.gameMode == GameMode::Hardcore) t = &lm.endPopupHardcoreTitleText;
    return *t ? (*t)->text : std::string();
}

// Counts 10-second windows in which a living bot with its agent enabled did not move.
struct StuckWatch {
    static constexpr double kWindow = 10.0;
    static constexpr float kMinMove = 0.5f;
    struct Track {
        Ref<PlayerBase> bot;
        Vec3 start;
        bool eligible = true;
    };
    std::vector<Track> tracks;
    // Negative means that no window has been opened yet, so the first sample has nothing to judge
    // and just records positions.
    double windowStart = -1;
    int count = 0;

    // Expects to be called after each frame with a rising `t`. A sample that finds 10 s gone
    // judges the old window and opens the next at once. A window still open when the match ends is
    // never judged, so 25 s of play gives at most two counts per bot.
    void Sample(const LevelManager& lm, double t) {
        if (lm.isGameStarting) return;
        if (windowStart < 0 || t - windowStart >= kWindow) {
            if (windowStart >= 0)
                for (Track& tr : tracks) {
                    PlayerBase* b = tr.bot.get();
                    if (!b || !tr.eligible) continue;
                    Vec3 p = b->transform()->position();
                    float dx = p.x - tr.start.x, dz = p.z - tr.start.z;
                    // Compares squared lengths to avoid a root: a shift of (0.3, 0.3) gives 0.18,
                    // below 0.25, and counts as stuck, while (0.4, 0.4) gives 0.32 and does not.
                    // This is the net shift on the ground plane between the window's two ends, so
                    // height and the path taken play no part.
                    if (dx * dx + dz * dz < kMinMove * kMinMove) ++count;
                }
            tracks.clear();
            // The list is read afresh for each window, so a bot that lost eligibility gets a new
            // chance. The cast drops null entries and tanks that are not PlayerNPC.
            for (auto& tank : lm.playerList)
                if (auto* bot = dynamic_cast<PlayerNPC*>(tank.get()))
                    tracks.push_back({bot, bot->transform()->position(), true});
            windowStart = t;
        }
        // A bot counts only if it stayed alive with its agent driving for the whole window.
        for (Track& tr : tracks) {
            auto* bot = dynamic_cast<PlayerNPC*>(tr.bot.get());
            // Nothing sets the flag back to true within a window, so a single frame dead, inactive
            // or without its agent rules the bot out until the next one.
            if (!bot || bot->isDeath || !bot->agentEnabled() ||
                !bot->gameObject()->activeInHierarchy())
                tr.eligible = false;
        }
    }
};

}  // namespace

// Fills the result in stages, so an early exit or an unfinished match leaves the later fields at
// their defaults. `ended` tells whether the match reached its end.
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
    // The local tank's level is sampled after each frame, which keeps the peak even if the level
    // is lower, or the tank gone, by the end.
    auto step = [&] {
        runtime.Step(options.frameSeconds);
        t = Time::realtimeSinceStartup();
        if (PlayerBase* local = scene.localTank()) r.maxLevel = std::max(r.maxLevel, local->level);
    };
    // The small tolerance keeps rounding in the clock from adding a frame: 1.0 s at 0.02 s is 50
    // steps.
    while (t + 1e-9 < options.startDelay)
        step();

    LevelManager* lm = LevelManager::Instance.get();
    if (!lm) return r;
    lm->GameStart();
    Autopilot pilot(scene);
    StuckWatch stuck;
    // `t` already includes the start delay, so a cap of 1800 with a delay of 1 leaves about 1799 s
    // of play. The autopilot acts before the frame that uses its input, and the watch samples the
    // positions that the frame produced.
    while (!lm->gameEnd && t < options.maxSeconds) {
        pilot.BeforeFrame();
        step();
        stuck.Sample(*lm, t);
    }
    r.stuckBots = stuck.count;
    for (auto& tank : lm->playerList) {
        if (!tank) continue;
        // Kills and deaths cover the local tank too; the skip below keeps it out of the bot
        // totals.
        r.kills_all += tank->stats.kills;
        r.deaths_all += tank->stats.deaths;
        if (tank == lm->playerLocal) continue;
        ++r.bots;
        r.botDestroyed += tank->stats.buildings;
        r.botMaxLevelSum += tank->stats.maxLevel;
    }

    r.ended = lm->gameEnd;
    r.simSeconds = t;
    r.headline = r.ended ? Headline(*lm) : std::string();
    r.coins = lm->collectedCoin;
    // The scoreboard's leader (the crown holder; Classic re-ranks by score at the end).
    if (options.mode != GameMode::Hardcore && !lm->playerList.empty() && lm->playerList.front())
        r.leader = lm->playerList.front()->username;
    if (options.mode == GameMode::Hardcore && r.ended) {
        // The end screen's bar text ("%" and two decimals).
        if (Image* bar = lm->endPopupHardcoreProgressBar.get())
            if (Text* text = bar->gameObject()->GetComponentInChildren<Text>(true))
                r.percent = text->text;
        Debug::Log("#Sim: map destroyed " + r.percent);
    }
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
        // One more than the bots still alive: with three left the local tank placed fourth, with
        // none left it won. A match stopped by the time cap gets no place.
        r.place = botsAlive + 1;
    }
    // Taken while the runtime still exists, so the figure includes loading the scene but not
    // tearing it down.
    r.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

// Keeps plain sums and leaves the division to the output methods. `bots` is summed separately
// because the per-bot means divide by it and not by `matches`.
void SimSummary::Add(const MatchResult& r) {
    ++matches;
    if (r.place) ++places[*r.place];
    coins += r.coins;
    destroyed += r.destroyed;
    botDestroyed += r.botDestroyed;
    botMaxLevel += r.botMaxLevelSum;
    bots += r.bots;
    kills += r.kills_all;
    deaths += r.deaths_all;
    stuckBots += r.stuckBots;
    // The times as a match line carries them, so a summary rebuilt from the lines (of workers,
    // of shards) is the very same as one made from the results themselves.
    simSeconds += std::round(r.simSeconds * 1000.0) / 1000.0;
    wallSeconds += std::round(r.wallSeconds * 10000.0) / 10000.0;
}

namespace {
// Rounds to three decimals, so 10 over 3 gives 3.333. An empty run gives 0 instead of a division
// by zero.
double Mean(double sum, int n) {
    return n > 0 ? std::round(sum / n * 1000.0) / 1000.0 : 0.0;
}
}  // namespace

// The ordered JSON type keeps members in the order they are added. Places come from a map with
// integer keys, so "2" precedes "10" although both are written as strings.
std::string SimSummary::ToJson() const {
    nlohmann::ordered_json placesJson = nlohmann::ordered_json::object();
    for (const auto& [place, n] : places)
        placesJson[std::to_string(place)] = n;
    nlohmann::ordered_json j;
    j["matches"] = matches;
    j["places"] = placesJson;
    j["coins_mean"] = Mean(coins, matches);
    j["destroyed_mean"] = Mean(destroyed, matches);
    j["bot_destroyed_mean"] = Mean(botDestroyed, bots);
    j["bot_max_level_mean"] = Mean(botMaxLevel, bots);
    j["kills_mean"] = Mean(kills, matches);
    j["deaths_mean"] = Mean(deaths, matches);
    j["stuck_bots"] = stuckBots;
    // The parts were rounded when added, but summing binary fractions can bring back stray digits,
    // so the total is rounded once more.
    j["sim_seconds"] = std::round(simSeconds * 1000.0) / 1000.0;
    j["wall_seconds"] = std::round(wallSeconds * 10000.0) / 10000.0;
    nlohmann::ordered_json out;
    out["summary"] = j;
    return out.dump();
}

std::string SimSummary::ToTable() const {
    std::string placeText;
    // Each entry brings its own leading space, as in " 1:3 2:1" for three first places and one
    // second; the " -" used for an empty list matches that.
    for (const auto& [place, n] : places)
        placeText += " " + std::to_string(place) + ":" + std::to_string(n);
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "summary of %d matches\n"
                  "  places (count)        %s\n"
                  "  coins per match       %.1f\n"
                  "  destroyed per match   %.1f (local tank)\n"
                  "  buildings per bot     %.2f\n"
                  "  max level per bot     %.2f\n"
                  "  kills per match       %.2f (all tanks)\n"
                  "  deaths per match      %.2f (all tanks)\n"
                  "  stuck bot windows     %d\n"
                  "  simulated             %.1f s in %.3f s wall (%.0fx real time)\n",
                  matches, placeText.empty() ? " -" : placeText.c_str(), Mean(coins, matches),
                  Mean(destroyed, matches), Mean(botDestroyed, bots), Mean(botMaxLevel, bots),
                  Mean(kills, matches), Mean(deaths, matches), stuckBots, simSeconds, wallSeconds,
                  wallSeconds > 0 ? simSeconds / wallSeconds : 0.0);
    return buf;
}

// MatchFromJson reads these members back by name, so a change here needs the same change there.
// Percent and leader exclude each other by mode, and the reader asks for just the one that fits.
std::string ToJson(const MatchResult& r) {
    nlohmann::ordered_json j;
    j["mode"] = GameModeName(r.mode);
    j["seed"] = r.seed;
    // Null stands for a match that did not end, and the reader derives `ended` from it. An ended
    // match with an empty headline is therefore written as "" and not as null.
    j["headline"] = r.ended ? nlohmann::ordered_json(r.headline) : nlohmann::ordered_json(nullptr);
    j["place"] = r.place ? nlohmann::ordered_json(*r.place) : nlohmann::ordered_json(nullptr);
    if (r.mode == GameMode::Hardcore) j["percent"] = r.percent;
    if (r.mode != GameMode::Hardcore) j["leader"] = r.leader;
    j["score"] = r.score;
    j["coins"] = r.coins;
    j["destroyed"] = r.destroyed;
    j["kills"] = r.kills;
    j["max_level"] = r.maxLevel;
    j["sim_seconds"] = std::round(r.simSeconds * 1000.0) / 1000.0;
    j["wall_seconds"] = std::round(r.wallSeconds * 10000.0) / 10000.0;
    j["bots"] = r.bots;
    j["bot_destroyed"] = r.botDestroyed;
    j["bot_max_level_sum"] = r.botMaxLevelSum;
    j["kills_all"] = r.kills_all;
    j["deaths_all"] = r.deaths_all;
    j["stuck_bots"] = r.stuckBots;
    return j.dump();
}

namespace {

// Reads the members of one match line, remembering the first that is missing or mistyped.
class MemberReader {
public:
    // Keeps a reference, so the JSON value must outlive the reader, as must any pointer that Find
    // returns.
    explicit MemberReader(const nlohmann::json& j) : m_j(j) {}

    const nlohmann::json* Find(const char* name) {
        auto it = m_j.find(name);
        if (it != m_j.end()) return &*it;
        Fail(std::string("no \"") + name + "\" member");
        return nullptr;
    }
    // On failure `out` keeps its value and the error is recorded. A value of 4.0 is refused
    // because it parses as floating point, and 3000000000 because it does not fit an int.
    void Int(const char* name, int& out) {
        const nlohmann::json* v = Find(name);
        if (!v) return;
        if (!v->is_number_integer() || v->get<int64_t>() < INT32_MIN ||
            v->get<int64_t>() > INT32_MAX) {
            Fail(std::string("\"") + name + "\" is not a whole number");
            return;
        }
        out = static_cast<int>(v->get<int64_t>());
    }
    void Number(const char* name, double& out) {
        const nlohmann::json* v = Find(name);
        if (!v) return;
        if (!v->is_number()) {
            Fail(std::string("\"") + name + "\" is not a number");
            return;
        }
        out = v->get<double>();
    }
    void String(const char* name, std::string& out) {
        const nlohmann::json* v = Find(name);
        if (!v) return;
        if (!v->is_string()) {
            Fail(std::string("\"") + name + "\" is not a string");
            return;
        }
        out = v->get<std::string>();
    }
    // Null or absent members are the caller's to handle; this one says whether it is null.
    bool IsNull(const char* name) {
        // An absent member counts as not null, but Find has already recorded the failure, so the
        // line is rejected in the end anyway.
        const nlohmann::json* v = Find(name);
        return v && v->is_null();
    }
    void Fail(std::string what) {
        // Keeping the first message lets the caller read on without checking after each member;
        // later failures, often consequences of the first, do not replace it.
        if (m_error.empty()) m_error = std::move(what);
    }
    const std::string& error() const { return m_error; }

private:
    const nlohmann::json& m_j;
    std::string m_error;
};

}  // namespace

// Apart from an unknown mode, problems with members are collected in the reader and checked once
// at the end, so a partly filled result is never returned. `error` may be null and is written only
// on failure.
std::optional<MatchResult> MatchFromJson(std::string_view line, std::string* error) {
    auto fail = [&](std::string what) -> std::optional<MatchResult> {
        if (error) *error = std::move(what);
        return std::nullopt;
    };
    // With exceptions off, malformed text yields a discarded value, which is tested next.
    const nlohmann::json j = nlohmann::json::parse(line.begin(), line.end(), nullptr,
                                                   /*allow_exceptions=*/false);
    if (j.is_discarded()) return fail("not a JSON line");
    if (!j.is_object()) return fail("not a JSON object");
    MatchResult r;
    MemberReader in(j);
    std::string mode;
    in.String("mode", mode);
    // With a missing or mistyped mode the default stays in place and reading goes on; the recorded
    // error still fails the line below.
    if (in.error().empty()) {
        auto parsed = ParseGameMode(mode);
        if (!parsed) return fail("unknown mode \"" + mode + "\"");
        r.mode = *parsed;
    }
    if (const nlohmann::json* seed = in.Find("seed")) {
        // The parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 both
        // fail this test.
        if (!seed->is_number_unsigned() || seed->get<uint64_t>() > UINT32_MAX)
            in.Fail("\"seed\" is not a seed (a whole number from 0 to 4294967295)");
        else
            r.seed = static_cast<uint32_t>(seed->get<uint64_t>());
    }
    r.ended = !in.IsNull("headline");
    if (r.ended) in.String("headline", r.headline);
    if (!in.IsNull("place")) {
        int place = 0;
        in.Int("place", place);
        r.place = place;
    }
    if (r.mode == GameMode::Hardcore)
        in.String("percent", r.percent);
    else
        in.String("leader", r.leader);
    in.Int("score", r.score);
    in.Int("coins", r.coins);
    in.Int("destroyed", r.destroyed);
    in.Int("kills", r.kills);
    in.Int("max_level", r.maxLevel);
    in.Number("sim_seconds", r.simSeconds);
    // The one optional member: without it the time stays 0, but if present it must still be a
    // number.
    if (j.contains("wall_seconds")) in.Number("wall_seconds", r.wallSeconds);
    in.Int("bots", r.bots);
    in.Int("bot_destroyed", r.botDestroyed);
    in.Int("bot_max_level_sum", r.botMaxLevelSum);
    in.Int("kills_all", r.kills_all);
    in.Int("deaths_all", r.deaths_all);
    in.Int("stuck_bots", r.stuckBots);
    if (!in.error().empty()) return fail(in.error());
    return r;
}

std::string MatchRow(int number, const MatchResult& r) {
    char buf[512];
    // The temporary strings behind the c_str() calls live until the end of this full statement, so
    // the pointers stay valid during the call. Output beyond the buffer is cut off, which a very
    // long headline could cause.
    std::snprintf(buf, sizeof buf,
                  "match %d  %-8s seed %-6u %-20s place %-4s score %-5d coins %-5d "
                  "destroyed %-4d kills %-3d level %-3d %.1f s simulated, %.3f s wall",
                  number, GameModeName(r.mode), r.seed,
                  r.ended ? ("\"" + r.headline + "\"").c_str() : "(did not end)",
                  r.place ? std::to_string(*r.place).c_str() : "-", r.score, r.coins, r.destroyed,
                  r.kills, r.maxLevel, r.simSeconds, r.wallSeconds);
    return buf;
}

}  // namespace vorx
