#pragma once
// `vorx sim`: a run of headless matches, played in this process or on worker processes, all of
// it or one shard of it, and `vorx sim merge` to put the outputs of shards back together.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sim.h"

namespace vorx {

struct SimArgs {
    std::string mode;
    int matches = 1;
    bool json = false;
    bool log = false;
    int jobs = 0;       // 0: as many as this process has cores to run on
    std::string shard;  // "I/N"; empty: the whole run
    // The hidden worker command (see app/sim_pool.h).
    std::string worker;  // the run folder
    int workerParent = 0;
    std::vector<std::string> mergeFiles;
};

/// The I-th of N shares of a run, counted from 1: match i (0 for the first seed) belongs to
/// shard i mod N + 1.
struct SimShard {
    int index = 1;
    int count = 1;
    bool Has(int match) const { return match % count == index - 1; }
};

/// "I/N" with 1 <= I <= N; nullopt for anything else.
std::optional<SimShard> ParseShard(std::string_view text);
/// The cores this process may run on (its affinity mask); at least 1.
int AvailableCores();

/// Runs `vorx sim`; `seed` is the first match's seed. `gameDataReady` checks the game's data
/// (and says what is wrong); it runs before the first match, while workers start. Returns the
/// exit code.
int RunSim(const SimArgs& args, uint32_t seed, const std::function<bool()>& gameDataReady);
/// Runs `vorx sim merge`: the match lines of `args.mergeFiles`, per mode in seed order, and a
/// summary per mode. Returns the exit code.
int RunSimMerge(const SimArgs& args);

/// One match as `vorx sim` prints it: `line` (its JSON line) with --json, else the table row.
/// False when stdout could not take it.
bool PrintMatch(bool json, int number, const MatchResult& r, const std::string& line);
void PrintSummary(bool json, const SimSummary& summary);

}  // namespace vorx
