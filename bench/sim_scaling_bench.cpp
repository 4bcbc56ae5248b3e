// How `vorx sim` scales with its worker processes: the real binary plays the same run of
// Classic matches with --jobs 1 (in its own process), 2, 4 and 8, start-up and scene loads
// included. `matches_per_s` is the run's match rate over its wall time; `vs_jobs1` divides it
// by the mean rate of the --jobs 1 repetitions before it, so one run shows the ratio (the aim:
// at least 0.85 N for N up to the cores present).
//
// The binary is VORX_BINARY when set, else `vorx` beside this benchmark or in its parent folder
// (the build tree). VORX_BENCH_MATCHES sets the matches per run (default 128, a multiple of 8 so
// each worker plays as many; a worker's start-up, ~0.1 s, is part of the rate).
//
// Run: vorx_bench --benchmark_filter=SimScaling --benchmark_repetitions=3
//      (pin with taskset -c to as many quiet cores as the largest --jobs)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string VorxBinary() {
    if (const char* env = std::getenv("VORX_BINARY"); env && *env) return env;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate :
         {self.parent_path() / "vorx", self.parent_path().parent_path() / "vorx"})
        if (fs::exists(candidate, ec)) return candidate.string();
    return "vorx";
}

int MatchesPerRun() {
    const char* env = std::getenv("VORX_BENCH_MATCHES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 128;
}

// Runs the binary with `args`, its output thrown away; the exit status, or -1.
int RunQuietly(const std::string& binary, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mean match rate of the --jobs 1 repetitions so far: the base of the ratio.
double g_oneProcessRateSum = 0;
int g_oneProcessRuns = 0;

void BM_SimScaling(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    const int matches = MatchesPerRun();
    const std::string binary = VorxBinary();
    const std::vector<std::string> args = {
        "vorx",   "sim", "--mode", "classic", "--matches",         std::to_string(matches),
        "--seed", "1",   "--json", "--jobs",  std::to_string(jobs)};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int code = RunQuietly(binary, args);
        const auto end = std::chrono::steady_clock::now();
        if (code != 0) {
            state.SkipWithError(("vorx sim failed: " + binary).c_str());
            return;
        }
        seconds += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double rate =
        seconds > 0 ? matches * static_cast<double>(state.iterations()) / seconds : 0.0;
    state.counters["matches_per_s"] = rate;
    if (jobs == 1) {
        g_oneProcessRateSum += rate;
        ++g_oneProcessRuns;
    }
    if (g_oneProcessRuns > 0)
        state.counters["vs_jobs1"] = rate / (g_oneProcessRateSum / g_oneProcessRuns);
}
BENCHMARK(BM_SimScaling)
    ->Name("SimScaling/jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
