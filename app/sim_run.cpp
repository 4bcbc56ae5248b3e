/*
 * Plays a batch of seeded matches and turns them into printed rows, a summary and an exit code.
 * RunSim picks the seeds of its shard, then plays them in this process or hands them to
 * RunOnWorkers. Both paths pass their results to the same `take` callback, in seed order. They
 * also share g_stopSignal, set by the signal handler or by a failed write, and stop early once it
 * is nonzero. When started as a worker, RunSim goes straight to RunSimWorker instead.
 */
#include "app/sim_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/sim_pool.h"
#include "app/sim_profile.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

// Zero means carry on. RunSim also stores SIGPIPE here itself when a match cannot be printed.
volatile sig_atomic_t g_stopSignal = 0;
int g_wakeFd = -1;  // written by the handler, so a waiting pool wakes up

void OnStopSignal(int sig) {
    if (g_stopSignal) {
        // Asked twice: the default action (the run folder is left in the temporary folder).
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // The signal is blocked while its own handler runs, so the raised one takes effect only
        // after this return.
        return;
    }
    g_stopSignal = sig;
    if (g_wakeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
    }
}

// SIGINT and SIGTERM stop the run cleanly while it lasts (workers stopped, folders removed), and
// so does the end of the output's reader (as SIGPIPE).
class StopSignals {
public:
    StopSignals() {
        g_stopSignal = 0;
        // Nonblocking at both ends: the handler can't stall on a full pipe, and the pool's drain
        // loop ends once the pipe is empty. If no pipe can be made, both descriptors stay -1 and
        // the pool notices a stop through its one-second poll timeout.
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0) g_wakeFd = m_wake[1];
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_int);
        ::sigaction(SIGTERM, &action, &m_term);
        // A reader that went away (`| head`) shows as a failed write, which stops the run too.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &m_pipe);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &m_int, nullptr);
        ::sigaction(SIGTERM, &m_term, nullptr);
        ::sigaction(SIGPIPE, &m_pipe, nullptr);
        // Cleared only after the old handlers are back and before the pipe closes, so the handler
        // never writes to a closed or reused descriptor.
        g_wakeFd = -1;
        for (int fd : m_wake)
            if (fd >= 0) ::close(fd);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int wakeReadFd() const { return m_wake[0]; }

private:
    int m_wake[2] = {-1, -1};
    struct sigaction m_int = {}, m_term = {}, m_pipe = {};
};

// The whole text must be one number: "3x" leaves `ptr` short of the end, and a value too big for
// int sets `ec`.
bool ParseInt(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// "3/8" gives index 3 of count 8. "0/8" and "9/8" fail the range check, and "1/2/3" fails because
// "2/3" is not a number.
std::optional<SimShard> ParseShard(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    SimShard s;
    if (!ParseInt(text.substr(0, slash), s.index) || !ParseInt(text.substr(slash + 1), s.count))
        return std::nullopt;
    if (s.count < 1 || s.index < 1 || s.index > s.count) return std::nullopt;
    return s;
}

// Counts the cores this process may run on, not those of the machine: pinned to two cores, it
// returns 2.
int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Flushes after each match so that a reader that went away or a full disk shows up here. The
// stream's error flag sticks, so after one failure later calls return false too.
bool PrintMatch(bool json, int number, const MatchResult& r, const std::string& line) {
    if (json)
        std::printf("%s\n", line.c_str());
    else
        std::printf("%s\n", MatchRow(number, r).c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void PrintSummary(bool json, const SimSummary& summary) {
    if (json)
        std::printf("%s\n", summary.ToJson().c_str());
    else
        std::printf("%s", summary.ToTable().c_str());
    std::fflush(stdout);
}

int RunSim(const SimArgs& args, uint32_t seed, const std::function<bool()>& gameDataReady) {
    if (!args.worker.empty()) {
        const auto mode = ParseGameMode(args.mode);
        if (!mode) return 2;
        return RunSimWorker(*mode, args.log, args.worker, static_cast<pid_t>(args.workerParent));
    }
    if (args.mode.empty()) {
        std::fprintf(stderr, "vorx sim: --mode is required (survival, classic or hardcore)\n");
        return 2;
    }
    const auto mode = ParseGameMode(args.mode);
    if (!mode) {
        std::fprintf(stderr, "vorx sim: unknown mode '%s' (use survival, classic or hardcore)\n",
                     args.mode.c_str());
        return 2;
    }
    SimShard shard;
    if (!args.shard.empty()) {
        const auto parsed = ParseShard(args.shard);
        if (!parsed) {
            std::fprintf(stderr,
                         "vorx sim: --shard wants I/N, shard I of N counted from 1 with "
                         "1 <= I <= N (e.g. 3/8), not '%s'\n",
                         args.shard.c_str());
            return 2;
        }
        shard = *parsed;
    }
    std::vector<uint32_t> seeds;
    std::vector<int> numbers;  // each match's place in the whole run, from 1
    // Seed and number follow the place in the whole run, not in the shard: with base seed 100, i =
    // 4 is seed 104 and match 5 in whichever shard has it. Seeds wrap around past the uint32_t
    // maximum.
    for (int i = 0; i < args.matches; ++i)
        if (shard.Has(i)) {
            seeds.push_back(seed + static_cast<uint32_t>(i));
            numbers.push_back(i + 1);
        }
    // Never more jobs than matches: 3 matches on 8 cores give 3. An empty shard gives 0 and takes
    // the in-process path, which plays nothing.
    const int jobs =
        std::min<int>(args.jobs > 0 ? args.jobs : AvailableCores(), static_cast<int>(seeds.size()));

    // The game's log lines are part of the output only when asked for.
    const Debug::Sink previousSink =
        Debug::SetSink(args.log ? Debug::ConsoleSink() : Debug::Sink());
    SimProfile profile;
    std::string error;
    if (!profile.Create(&error)) {
        Debug::SetSink(previousSink);
        std::fprintf(stderr, "vorx sim: %s\n", error.c_str());
        return 1;
    }
    const StopSignals stopSignals;
    int failures = 0;
    int outputError = 0;  // errno of the first output that could not be written
    SimSummary summary;
    auto take = [&](size_t i, const MatchResult& r, const std::string& line) {
        if (!r.ended) ++failures;
        summary.Add(r);
        if (!PrintMatch(args.json, numbers[i], r, line) && !outputError) {
            outputError = errno ? errno : EIO;
            // Stands for any failed write, whatever its errno, but doesn't replace a signal that
            // already came.
            if (!g_stopSignal) g_stopSignal = SIGPIPE;
        }
    };

    int code = 0;
    if (jobs <= 1) {
        if (!gameDataReady()) {
            Debug::SetSink(previousSink);
            return 1;
        }
        if (!profile.EnterScratch(&error)) code = 1;
        for (size_t i = 0; i < seeds.size() && code == 0 && !g_stopSignal; ++i) {
            if (!profile.ResetProfile(&error)) {
                code = 1;
                break;
            }
            SimOptions options;
            options.mode = *mode;
            options.seed = seeds[i];
            const MatchResult r = RunMatch(options);
            take(i, r, ToJson(r));
        }
        if (code == 0 && g_stopSignal) code = 128 + g_stopSignal;
    } else {
        SimPoolOptions pool;
        pool.mode = *mode;
        pool.workers = jobs;
        pool.log = args.log;
        // Workers start on the copied profile, and each then makes its own scratch folder inside
        // the run folder.
        pool.dataDir = profile.profileFolder();
        pool.runFolder = profile.runFolder();
        pool.stopSignal = &g_stopSignal;
        pool.wakeFd = stopSignals.wakeReadFd();
        pool.whileStarting = gameDataReady;
        code = RunOnWorkers(
            pool, seeds,
            [&](size_t i, const SimOutcome& o) {
                for (const SimLogLine& l : o.log) {
                    std::FILE* out = l.info ? stdout : stderr;
                    std::fwrite(l.text.data(), 1, l.text.size(), out);
                    std::fputc('\n', out);
                }
                take(i, o.result, o.line);
            },
            &error);
    }
    Debug::SetSink(previousSink);
    // Must come before the checks of `code`: a full disk also ends as 128 + SIGPIPE, which the
    // next check would return without a message.
    if (outputError && outputError != EPIPE) {
        std::fprintf(stderr, "vorx sim: cannot write the output: %s\n", std::strerror(outputError));
        return 1;
    }
    if (code == 128 + SIGPIPE) return code;  // no one reads what we would say
    // Ctrl+C (SIGINT, 2) gives 130. A stopped run prints no summary.
    if (code > 128) {
        std::fprintf(stderr, "vorx sim: stopped by signal %d (%s)\n", code - 128,
                     strsignal(code - 128));
        return code;
    }
    if (code != 0) {
        // Empty: the check of the game's data said what is wrong.
        if (!error.empty()) std::fprintf(stderr, "vorx sim: %s\n", error.c_str());
        return code;
    }
    PrintSummary(args.json, summary);
    return failures == 0 ? 0 : 1;
}

}  // namespace vorx
