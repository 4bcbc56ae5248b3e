#include "app/sim_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/sim_profile.h"
#include "engine/core/debug.h"

extern char** environ;

namespace vorx {
namespace {

// The binary a worker runs: this one, even when its file was replaced since it started. Tests
// name a stand-in that misbehaves on purpose in VORX_SIM_WORKER.
constexpr const char* kSelf = "/proc/self/exe";
constexpr const char* kWorkerEnv = "VORX_SIM_WORKER";
// A match whose result takes longer than this is taken for a hung worker. Matches end by
// themselves (at the latest after SimOptions::maxSeconds of game time, a few seconds of real
// time), so this is far beyond any real one, even in a sanitizer build.
constexpr std::chrono::seconds kMatchTimeout{600};

const char* WorkerProgram() {
    const char* program = std::getenv(kWorkerEnv);
    return program && *program ? program : kSelf;
}

struct Worker {
    pid_t pid = -1;
    int in = -1;          // the worker's stdin: seeds
    int out = -1;         // the worker's stdout: log and result lines
    std::string pending;  // read, but not yet a whole line
    long job = -1;        // index into the seeds of the match it plays; -1: none
    std::chrono::steady_clock::time_point since;  // when it got that seed
    std::vector<SimLogLine> log;
};

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string DescribeStatus(int status) {
    if (status < 0) return "its status is unknown";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + ", " +
               strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Waits for a worker to be gone; one that does not end by itself within `grace` is killed.
int Reap(pid_t pid, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

bool Spawn(Worker& w, const std::vector<std::string>& args, std::string* error) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // Its own process group: a Ctrl+C at the terminal reaches the parent only, which stops the
    // workers itself. The signals the parent handles or ignores are the defaults again.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* program = WorkerProgram();
    const int rc = ::posix_spawn(&w.pid, program, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
        *error = std::string("cannot start a worker (") + program + "): " + std::strerror(rc);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        w.pid = -1;
        return false;
    }
    w.in = toChild[1];
    w.out = fromChild[0];
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Excerpt(const std::string& line) {
    constexpr size_t kMax = 120;
    return line.size() <= kMax ? line : line.substr(0, kMax) + "...";
}

class Pool {
public:
    Pool(const SimPoolOptions& options, const std::vector<uint32_t>& seeds,
         const std::function<void(size_t, const SimOutcome&)>& emit)
        : m_options(options), m_seeds(seeds), m_emit(emit), m_outcomes(seeds.size()) {}

    int Run(std::string* error) {
        const size_t count =
            std::min<size_t>(static_cast<size_t>(m_options.workers), m_seeds.size());
        m_workers.resize(count);
        const std::vector<std::string> args = WorkerArgs();
        for (Worker& w : m_workers)
            if (!Spawn(w, args, &m_error)) return Finish(1, error);
        if (m_options.whileStarting && !m_options.whileStarting()) return Finish(1, error);
        for (Worker& w : m_workers)
            Assign(w);
        while (Alive() > 0 && m_error.empty()) {
            if (m_options.stopSignal && *m_options.stopSignal)
                return Finish(128 + *m_options.stopSignal, error);
            Wait();
        }
        if (m_error.empty() && m_emitted != m_seeds.size())
            m_error = "the workers ended before every match was played";
        return Finish(m_error.empty() ? 0 : 1, error);
    }

private:
    std::vector<std::string> WorkerArgs() const {
        std::vector<std::string> args = {"vorx",
                                         "--data-dir",
                                         m_options.dataDir,
                                         "sim",
                                         "--mode",
                                         GameModeName(m_options.mode),
                                         "--worker",
                                         m_options.runFolder,
                                         "--worker-parent",
                                         std::to_string(::getpid())};
        if (m_options.log) args.push_back("--log");
        return args;
    }

    size_t Alive() const {
        size_t n = 0;
        for (const Worker& w : m_workers)
            if (w.pid > 0) ++n;
        return n;
    }

    // The next seed for a worker, or the end of its input when none is left.
    void Assign(Worker& w) {
        if (m_next >= m_seeds.size()) {
            w.job = -1;
            CloseFd(w.in);
            return;
        }
        w.job = static_cast<long>(m_next++);
        w.since = std::chrono::steady_clock::now();
        if (!WriteAll(w.in, std::to_string(m_seeds[w.job]) + "\n")) CloseFd(w.in);
        // A worker that cannot take its seed has ended: its output ends too, and says so.
    }

    void Wait() {
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        if (m_options.wakeFd >= 0) {
            fds.push_back({m_options.wakeFd, POLLIN, 0});
            owners.push_back(nullptr);
        }
        for (Worker& w : m_workers)
            if (w.out >= 0) {
                fds.push_back({w.out, POLLIN, 0});
                owners.push_back(&w);
            }
        if (::poll(fds.data(), fds.size(), 1000) < 0) return;  // EINTR: the caller looks again
        const auto now = std::chrono::steady_clock::now();
        for (const Worker& w : m_workers)
            if (w.pid > 0 && w.job >= 0 && now - w.since > kMatchTimeout) {
                m_error = "the worker playing seed " + std::to_string(m_seeds[w.job]) +
                          " gave no result in " + std::to_string(kMatchTimeout.count()) + " s";
                return;
            }
        for (size_t i = 0; i < fds.size() && m_error.empty(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!owners[i]) {
                char drain[64];
                while (::read(fds[i].fd, drain, sizeof drain) > 0) {
                }
                continue;
            }
            Read(*owners[i]);
        }
    }

    void Read(Worker& w) {
        char buf[1 << 16];
        const ssize_t n = ::read(w.out, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n > 0) {
            w.pending.append(buf, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t nl;
                 m_error.empty() && (nl = w.pending.find('\n', start)) != std::string::npos;
                 start = nl + 1)
                Line(w, w.pending.substr(start, nl - start));
            w.pending.erase(0, start);
            return;
        }
        // Its output ended: the worker has ended, or is about to.
        CloseFd(w.out);
        CloseFd(w.in);
        const int status = Reap(w.pid, std::chrono::seconds(2));
        w.pid = -1;
        if (w.job >= 0)
            m_error = "the worker playing seed " + std::to_string(m_seeds[w.job]) +
                      " ended without its result (" + DescribeStatus(status) + ")";
        else if (status != 0)
            m_error = "a worker failed after its last match (" + DescribeStatus(status) + ")";
    }

    void Line(Worker& w, const std::string& line) {
        if (w.job < 0) {
            m_error = "a worker wrote a line while it played no match: " + Excerpt(line);
            return;
        }
        const uint32_t seed = m_seeds[w.job];
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (j.is_object() && j.contains("log")) {
            if (!j["log"].is_string()) {
                m_error = "the worker playing seed " + std::to_string(seed) +
                          " wrote a log line that is not one: " + Excerpt(line);
                return;
            }
            const bool info = !j.contains("level") || j["level"] == "info";
            w.log.push_back({info, j["log"].get<std::string>()});
            return;
        }
        std::string why;
        std::optional<MatchResult> r = MatchFromJson(line, &why);
        if (!r) {
            m_error = "the worker playing seed " + std::to_string(seed) +
                      " wrote something that is not its result (" + why + "): " + Excerpt(line);
            return;
        }
        if (r->seed != seed || r->mode != m_options.mode) {
            m_error = "the worker playing seed " + std::to_string(seed) +
                      " sent the result of another match: " + Excerpt(line);
            return;
        }
        m_outcomes[w.job] = SimOutcome{*r, line, std::move(w.log)};
        w.log.clear();
        // Everything in order so far goes out at once.
        while (m_emitted < m_outcomes.size() && m_outcomes[m_emitted]) {
            m_emit(m_emitted, *m_outcomes[m_emitted]);
            m_outcomes[m_emitted].reset();
            ++m_emitted;
        }
        Assign(w);
    }

    // Every worker still there is stopped and waited for; nothing of theirs is needed now.
    int Finish(int code, std::string* error) {
        for (Worker& w : m_workers) {
            if (w.pid > 0) {
                if (code != 0) ::kill(w.pid, SIGKILL);
                CloseFd(w.in);
                Reap(w.pid, std::chrono::seconds(2));
                w.pid = -1;
            }
            CloseFd(w.in);
            CloseFd(w.out);
        }
        if (error && !m_error.empty()) *error = m_error;
        return code;
    }

    const SimPoolOptions& m_options;
    const std::vector<uint32_t>& m_seeds;
    const std::function<void(size_t, const SimOutcome&)>& m_emit;
    std::vector<std::optional<SimOutcome>> m_outcomes;
    std::vector<Worker> m_workers;
    size_t m_next = 0;     // the next seed to hand out
    size_t m_emitted = 0;  // outcomes passed on, in order
    std::string m_error;
};

}  // namespace

int RunOnWorkers(const SimPoolOptions& options, const std::vector<uint32_t>& seeds,
                 const std::function<void(size_t, const SimOutcome&)>& emit, std::string* error) {
    if (seeds.empty()) return 0;
    // A worker that ended is seen as the end of its output; writing to it must not kill us.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);
    Pool pool(options, seeds, emit);
    const int code = pool.Run(error);
    ::sigaction(SIGPIPE, &previous, nullptr);
    return code;
}

int RunSimWorker(GameMode mode, bool log, const std::string& runFolder, pid_t parent) {
    // Ends with the parent, however that ends; a parent already gone means no one reads us.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;
    SimProfile profile;
    std::string error;
    if (!profile.Attach(runFolder, &error) || !profile.EnterScratch(&error)) {
        std::fprintf(stderr, "vorx sim worker: %s\n", error.c_str());
        return 1;
    }
    if (log)
        Debug::SetSink([](LogLevel level, std::string_view line) {
            nlohmann::ordered_json j;
            j["log"] = std::string(line);
            j["level"] = level == LogLevel::Info      ? "info"
                         : level == LogLevel::Warning ? "warning"
                                                      : "error";
            const std::string text =
                j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
        });
    else
        Debug::SetSink({});
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        char* end = nullptr;
        errno = 0;
        const unsigned long seed = std::strtoul(line, &end, 10);
        if (end == line || (*end != '\n' && *end != '\0') || errno != 0 || seed > UINT32_MAX) {
            std::fprintf(stderr, "vorx sim worker: not a seed: %s\n", line);
            return 2;
        }
        if (!profile.ResetProfile(&error)) {
            std::fprintf(stderr, "vorx sim worker: %s\n", error.c_str());
            return 1;
        }
        SimOptions options;
        options.mode = mode;
        options.seed = static_cast<uint32_t>(seed);
        const std::string out = ToJson(RunMatch(options)) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace vorx
