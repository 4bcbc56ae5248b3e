#pragma once
// Matches of one `vorx sim` run played by worker processes: copies of this very binary started
// as hidden `sim --worker` commands. The parent hands each worker one seed at a time over its
// stdin (matches differ a lot in length, so a fixed split would balance badly) and reads back
// the match's log lines and its result line from the worker's stdout.
//
// Protocol, one line each way per item:
//   parent → worker   "<seed>\n"
//   worker → parent   {"log":"...","level":"info|warning|error"}   (with --log, any number)
//                     the match's ToJson line                        (ends the match)
// A worker ends when its stdin ends, and with its parent (PR_SET_PDEATHSIG).

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/sim.h"

namespace vorx {

/// One log line a match wrote while it played.
struct SimLogLine {
    bool info = true;  // false: a warning or an error (stderr)
    std::string text;
};

/// What a worker sent back for one match.
struct SimOutcome {
    MatchResult result;
    std::string line;  // the result line as the worker wrote it
    std::vector<SimLogLine> log;
};

struct SimPoolOptions {
    GameMode mode = GameMode::Classic;
    int workers = 2;
    bool log = false;
    std::string dataDir;    // the workers' data folder: the run's copy of the profile
    std::string runFolder;  // where the workers make their scratch folders
    /// Set by a signal handler: the run is to stop (checked whenever the pool waits).
    const volatile sig_atomic_t* stopSignal = nullptr;
    /// Written by the handler so the pool wakes up at once (-1: none).
    int wakeFd = -1;
    /// Called once the workers are starting, before any seed goes out, so that work of the
    /// parent (checking the game's data) overlaps theirs; false stops the run (exit code 1, the
    /// callee said why).
    std::function<bool()> whileStarting;
};

/// Plays `seeds` on the workers. `emit(i, outcome)` is called in the order of `seeds`, each as
/// soon as it and all before it are in. Returns 0 when every match came back; otherwise stops
/// every worker (none is left behind), writes a line to `error` naming the seed concerned, and
/// returns 1; or 128 + the signal when stopped by one.
int RunOnWorkers(const SimPoolOptions& options, const std::vector<uint32_t>& seeds,
                 const std::function<void(size_t, const SimOutcome&)>& emit, std::string* error);

/// The hidden worker command: plays the seeds read from stdin in a scratch folder of
/// `runFolder`, writing the protocol lines to stdout. `parent` is the process that started it
/// (the worker does not outlive it). Returns the exit code.
int RunSimWorker(GameMode mode, bool log, const std::string& runFolder, pid_t parent);

}  // namespace vorx
