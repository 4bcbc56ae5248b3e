#pragma once
// Headless matches: the game scene on a manual clock, the local tank on an autopilot, one
// result per match. Used by `vorx sim`, the tests and the match benchmark.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "game/match/game_mode.h"

namespace vorx {

struct MatchResult {
    GameMode mode = GameMode::Classic;
    uint32_t seed = 0;
    bool ended = false;        // false: the time cap was reached first
    std::string headline;      // the end screen's headline text
    std::optional<int> place;  // Survival only
    std::string leader;        // Survival, Classic: the scoreboard's leader at the end
    std::string percent;  // Hardcore: the share of the map destroyed, as the end screen shows it
    int score = 0;
    int coins = 0;      // what the match paid
    int destroyed = 0;  // buildings the local tank destroyed
    int kills = 0;
    int maxLevel = 1;
    double simSeconds = 0;  // from scene load to the end of the match
    double wallSeconds = 0;
    // Every tank of the match.
    int bots = 0;
    int botDestroyed = 0;    // buildings, all bots together
    int botMaxLevelSum = 0;  // highest levels, summed over bots
    int kills_all = 0;
    int deaths_all = 0;
    int stuckBots = 0;  // 10-second windows a living, driving bot did not move
};

/// Totals over several matches.
struct SimSummary {
    int matches = 0;
    std::map<int, int> places;  // Survival: matches per place
    double coins = 0, destroyed = 0, botDestroyed = 0, botMaxLevel = 0, kills = 0, deaths = 0;
    int bots = 0;
    int stuckBots = 0;
    double simSeconds = 0, wallSeconds = 0;

    void Add(const MatchResult& r);
    /// One line {"summary": {...}}.
    std::string ToJson() const;
    /// The same as a readable table.
    std::string ToTable() const;
};

struct SimOptions {
    GameMode mode = GameMode::Classic;
    uint32_t seed = 1;
    /// Simulated seconds after which an unfinished match is given up (a Survival match has no
    /// clock; it ends when the local tank dies or stands alone).
    double maxSeconds = 1800;
    /// Real seconds between scene load and the press of the play control.
    double startDelay = 1.0;
    /// Frame length of the manual clock.
    double frameSeconds = 0.02;
};

/// Plays one match headless and reports it.
MatchResult RunMatch(const SimOptions& options);

/// One JSON object (a single line) for a result. It carries everything SimSummary::Add reads,
/// so the summary of a run can be rebuilt from its lines (workers, shards, `vorx sim merge`).
std::string ToJson(const MatchResult& r);
/// The result a ToJson line describes; nullopt with `error` saying what is wrong when the line
/// is not JSON, not an object, or lacks a member (or has one of the wrong type).
std::optional<MatchResult> MatchFromJson(std::string_view line, std::string* error);
/// The readable one-line form of a result; `number` counts the matches of the run from 1.
std::string MatchRow(int number, const MatchResult& r);

const char* GameModeName(GameMode mode);
std::optional<GameMode> ParseGameMode(std::string_view name);

}  // namespace vorx
