// `vorx sim` on worker processes and in shards: the same results as one process playing the
// whole run, and clear errors (never a hang or a process left behind) when something fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/game_fixture.h"
#include "fixtures/run_command.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

// Runs the built binary as a real command and judges it by exit code, output and the files left on
// disk. The first three tests compare runs whose results must not depend on how the matches are
// spread: one process, several workers, or shards merged from files. The last two replace the
// worker program with small shell scripts through VORX_SIM_WORKER, so that a worker dies, answers
// wrongly or hangs on demand. TMPDIR then points at an empty folder, which must be empty again
// after the run. Arguments reach the shell as one string, so callers quote their own paths.
CommandResult Vorx(const std::string& args, const std::string& env = "") {
    return RunCommand(env + " " + std::string(VORX_BINARY) + " " + args);
}

// The output without anything that depends on the machine's speed.
std::string WithoutWallTimes(const std::string& out) {
    // Takes the comma after the number too, so "wall_seconds":0.12, vanishes whole from the middle
    // of an object. Both sides of a comparison must go through here.
    return std::regex_replace(out, std::regex("\"wall_seconds\":[0-9.e+-]+,?"), "");
}

void WriteFile(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // command started next reads or executes the file.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that does not exist reads as an empty string, which the polling for worker pids relies on
// before the first worker has written.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A stand-in worker program: a shell script run instead of vorx by the workers' parent.
fs::path WorkerScript(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir / name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    // A newly written file is not executable, and the script has to be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

bool Gone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A killed process that nobody
    // has waited for still exists, so this holds only once the worker has been reaped too.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(SimJobs, WorkersAndMergedShardsGiveTheResultsOfOneProcess) {
    TempDataDir dir;
    const fs::path root = dir.path();
    std::string whole;  // every mode's run in one process, in the order merge puts the modes
    std::string shardFiles;
    for (const char* mode : {"survival", "classic", "hardcore"}) {
        SCOPED_TRACE(mode);
        const std::string run = std::string("sim --mode ") + mode + " --matches 3 --seed 7 --json";
        const CommandResult one = Vorx(run + " --jobs 1");
        ASSERT_EQ(one.code, 0) << one.err;
        // The expected merge output is simply the three single-process outputs one after another,
        // so the order of the modes in the loop matters.
        whole += WithoutWallTimes(one.out);

        const CommandResult three = Vorx(run + " --jobs 3");
        ASSERT_EQ(three.code, 0) << three.err;
        EXPECT_EQ(WithoutWallTimes(three.out), WithoutWallTimes(one.out));

        // Shard 1 of 2 holds seeds 7 and 9, on two workers; shard 2 seed 8 alone.
        for (const char* shard : {"1/2 --jobs 2", "2/2"}) {
            const CommandResult part = Vorx(run + " --shard " + shard);
            ASSERT_EQ(part.code, 0) << part.err;
            // The first character of the shard text is its number, giving names such as
            // classic-1.jsonl and classic-2.jsonl.
            const fs::path file = root / (std::string(mode) + "-" + shard[0] + ".jsonl");
            WriteFile(file, part.out);
            shardFiles += " '" + file.string() + "'";
        }
    }
    const CommandResult merged = Vorx("sim merge --json" + shardFiles);
    ASSERT_EQ(merged.code, 0) << merged.err;
    EXPECT_EQ(WithoutWallTimes(merged.out), whole);
    // The table says the same.
    const CommandResult table = Vorx("sim merge" + shardFiles);
    EXPECT_EQ(table.code, 0);
    // Seed 9 is only the second match in its shard's file, yet it must be match 3 here: merging
    // numbers matches by their place in the whole run (7, 8, 9).
    EXPECT_NE(table.out.find("match 3  hardcore seed 9 "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("summary of 3 matches"), std::string::npos);
}

// With --log each match's log lines come just before its result, whichever worker played it.
TEST(SimJobs, LogLinesOfAMatchComeWithIt) {
    const CommandResult r = Vorx("sim --mode hardcore --matches 3 --seed 7 --jobs 3 --log --json");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    int results = 0;
    // Starts at 1 because each result is checked against the line before it. A result on the very
    // first line would go uncounted and fail the total below.
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].rfind("{\"mode\"", 0) == 0) {
            ++results;
            EXPECT_EQ(lines[i - 1].rfind("#Sim: map destroyed", 0), 0u) << lines[i];
        }
    // Without this count the loop would pass on output that holds no results at all.
    EXPECT_EQ(results, 3);
}

// Every match starts from the profile the run found (a Hardcore best of 99% that none beats),
// and that profile is left as it was.
TEST(SimJobs, EveryMatchStartsFromTheProfileOfTheRun) {
    TempDataDir dir;
    const std::string dataDir = "--data-dir '" + dir.path() + "' ";
    ASSERT_EQ(Vorx(dataDir + "prefs set bshc 99").code, 0);
    const std::string before = Vorx(dataDir + "prefs dump").out;
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const CommandResult r =
            Vorx(dataDir + "sim --mode hardcore --matches 3 --seed 7 --json --jobs " + jobs);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::regex headline("\"headline\":\"YOU CAN DO BETTER\"");
        // The distance between the iterators is the number of matches found, so all three results
        // must carry the headline.
        EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), headline),
                                std::sregex_iterator()),
                  3)
            << r.out;
    }
    EXPECT_EQ(Vorx(dataDir + "prefs dump").out, before);
}

TEST(SimJobs, BadInputAndFailedWorkersAreClearErrors) {
    TempDataDir dir;
    const fs::path root = dir.path();
    const CommandResult good = Vorx("sim --mode classic --matches 1 --seed 5 --json --jobs 1");
    ASSERT_EQ(good.code, 0) << good.err;
    // Only the first line, without its newline, so it can stand inside a single-quoted echo in a
    // script below.
    const std::string matchLine = good.out.substr(0, good.out.find('\n'));
    WriteFile(root / "good.jsonl", good.out);
    WriteFile(root / "table.txt", "match 1  classic  seed 5\n");
    WriteFile(root / "old.jsonl",
              std::regex_replace(matchLine, std::regex(",\"bots\":[0-9]+"), ""));
    // Only seed 1 goes wrong (the others wait), so the error is always about seed 1.
    const fs::path died =
        WorkerScript(root, "died.sh", "read seed; [ $seed = 1 ] && kill -9 $$; exec sleep 60");
    // This worker stays alive after its bad line, so the error has to come from what it wrote and
    // not from its exit.
    const fs::path garbage =
        WorkerScript(root, "garbage.sh", "read seed; [ $seed = 1 ] && echo hello; exec sleep 60");
    // A well-formed result, but of seed 5, handed in for seed 1.
    const fs::path other = WorkerScript(
        root, "other.sh", "read seed; [ $seed = 1 ] && echo '" + matchLine + "'; exec sleep 60");
    // Kept apart from the scripts and sample files in the root, which would make the emptiness
    // check fail.
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    // Opens a single quote that each case closes after its file name.
    const std::string file = "'" + root.string() + "/";
    const struct {
        std::string args;
        std::string worker;
        // 2 is expected for bad arguments or input files, 1 for a worker that failed during the
        // run.
        int code;
        std::string error;
    } cases[] = {
        {"sim", "", 2, "--mode is required"},
        {"sim --mode classic --shard 0/2", "", 2, "--shard wants I/N"},
        {"sim --mode classic --shard 3/2", "", 2, "not '3/2'"},
        {"sim --mode classic --shard 1", "", 2, "not '1'"},
        {"sim --mode classic --shard 1/x", "", 2, "not '1/x'"},
        {"sim merge", "", 2, "name the files"},
        {"sim merge " + file + "missing.jsonl'", "", 2, "missing.jsonl: No such file"},
        {"sim merge " + file + "table.txt'", "", 2, "table.txt:1: not a JSON line"},
        {"sim merge " + file + "old.jsonl'", "", 2, "old.jsonl:1: no \"bots\" member"},
        {"sim merge " + file + "good.jsonl' " + file + "good.jsonl'", "", 2,
         "good.jsonl:1: classic seed 5 is also in"},
        {"sim --mode classic --matches 3 --jobs 2", died.string(), 1,
         "the worker playing seed 1 ended without its result (killed by signal 9"},
        {"sim --mode classic --matches 3 --jobs 2", garbage.string(), 1,
         "the worker playing seed 1 wrote something that is not its result (not a JSON line): "
         "hello"},
        {"sim --mode classic --matches 3 --seed 1 --jobs 2", other.string(), 1,
         "the worker playing seed 1 sent the result of another match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " " + c.worker);
        const CommandResult r =
            Vorx(c.args, "TMPDIR='" + tmp.string() + "' VORX_SIM_WORKER='" + c.worker + "'");
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << "the run left its folder behind";
    }
}

// SIGTERM (or SIGINT) of the parent stops its workers and removes the run's folders.
TEST(SimJobs, AStoppedRunLeavesNoWorkerBehind) {
    TempDataDir dir;
    const fs::path root = dir.path();
    const fs::path pids = root / "pids";
    // exec keeps the shell's pid, so the number written stays that of the sleeping worker.
    // Appending lets three workers share the file.
    const fs::path hang = WorkerScript(
        root, "hang.sh", "echo $$ >> '" + pids.string() + "'; read seed; exec sleep 60");
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Pids of the previous round would otherwise be counted as this round's workers.
        fs::remove(pids);
        // Forked by hand because the test needs the parent's pid to signal it.
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            ::setenv("VORX_SIM_WORKER", hang.c_str(), 1);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl(VORX_BINARY, "vorx", "sim", "--mode", "classic", "--matches", "4", "--jobs",
                    "3", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::vector<pid_t> workers;
        // Waits up to 10 s (1000 times 10 ms) for all three workers. The list is cleared each time
        // because the file is read again from its start.
        for (int i = 0; i < 1000 && workers.size() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            workers.clear();
            std::istringstream in(ReadFile(pids));
            for (pid_t pid; in >> pid;)
                workers.push_back(pid);
        }
        ASSERT_EQ(workers.size(), 3u);
        ::kill(parent, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        // The parent must catch the signal and exit by itself; being killed by it would fail here.
        // The codes are 143 for SIGTERM and 130 for SIGINT.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        // Checked with no grace period, so the workers must be gone before the parent exits.
        for (pid_t pid : workers)
            EXPECT_TRUE(Gone(pid)) << pid;
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

}  // namespace
}  // namespace vorx::test
