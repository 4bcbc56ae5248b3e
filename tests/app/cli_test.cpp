// The command line as a user runs it: the real binary in a fresh data folder.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/game_fixture.h"

namespace vorx::test {
namespace {

// `code` is -1 when the command could not be started or was ended by a signal; `out` holds stdout
// only.
struct CmdResult {
    int code;
    std::string out;
};

// Every call is a new process, so whatever one call sees of an earlier one has gone through the
// files in `dir`. Messages on stderr are dropped, which leaves stdout clean enough to parse.
CmdResult Vorx(const TempDataDir& dir, const std::string& args) {
    std::string cmd =
        std::string(VORX_BINARY) + " --data-dir '" + dir.path() + "' " + args + " 2>/dev/null";
    CmdResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Cli, SimEndsTimedModesAfter124Seconds) {
    TempDataDir dir;
    struct Case {
        const char* mode;
        std::vector<std::string> headlines;
    };
    // Classic must end with its one headline. For hardcore the test accepts three, so it does not
    // depend on how well the run scored.
    for (const Case& c :
         {Case{"classic", {"TIME OUT!"}},
          Case{"hardcore", {"YOU CAN DO BETTER", "NEW BEST SCORE!", "YOU ARE THE BEST!"}}}) {
        SCOPED_TRACE(c.mode);
        CmdResult r = Vorx(dir, std::string("sim --mode ") + c.mode + " --seed 1 --json");
        ASSERT_EQ(r.code, 0) << r.out;
        // Only the first line is parsed as the match. Without a newline, find returns npos and
        // substr takes the whole text.
        auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
        EXPECT_EQ(j["mode"], c.mode);
        EXPECT_EQ(j["seed"], 1);
        EXPECT_NE(
            std::find(c.headlines.begin(), c.headlines.end(), j["headline"].get<std::string>()),
            c.headlines.end());
        EXPECT_TRUE(j["place"].is_null());
        // Simulated time, not wall time, so the expected length is exact however fast the machine
        // runs.
        EXPECT_DOUBLE_EQ(j["sim_seconds"].get<double>(), 124.0);
        for (const char* key :
             {"score", "coins", "destroyed", "kills", "max_level", "wall_seconds"})
            EXPECT_TRUE(j.contains(key)) << key;
    }
}

// Matches whose destroyed missiles once left footprints Box2D's hull step aborted on: each plays
// to its end.
TEST(Cli, SimSeedsWithDegenerateMissileFootprintsPlayToTheEnd) {
    struct Case {
        const char* mode;
        int seed;
    };
    for (const Case& c : {Case{"survival", 100236}, Case{"survival", 1991}, Case{"survival", 2253},
                          Case{"survival", 2708}, Case{"hardcore", 1445}, Case{"hardcore", 2107}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.seed));
        TempDataDir dir;
        CmdResult r = Vorx(dir, "--seed " + std::to_string(c.seed) + " sim --mode " + c.mode +
                                    " --matches 1 --json");
        // An abort fails here whichever way it is reported: as 134 (128 + SIGABRT) by the shell,
        // or as -1 when pclose returns the signal itself.
        ASSERT_EQ(r.code, 0) << r.out;
        auto j = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
        EXPECT_EQ(j["seed"], c.seed);
        EXPECT_FALSE(j["headline"].get<std::string>().empty());
        // The length is not fixed for these cases; it is enough that the match ran and produced a
        // headline.
        EXPECT_GT(j["sim_seconds"].get<double>(), 0.0);
    }
}

// A damaged arena file next to an installed binary: the program stops before any match with
// one line that names the file and what is wrong with it, never a crash.
TEST(Cli, DamagedArenaFileIsOneLineNotACrash) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The last text is well-formed JSON, but 1e400 lies beyond the largest double, about 1.8e308,
    // so it tests the number conversion and not the syntax.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", "{\"format\":1,\"seed\":3,\"bounds\":{\"min\":[-10,"},
        {"number past double range", "{\"format\":1e400}"},
    };
    TempDataDir dir;
    const std::filesystem::path root = dir.path();
    std::filesystem::create_directories(root / "install" / "data");
    // The program is copied so that the data folder beside it belongs to the test and can be
    // damaged freely.
    std::filesystem::copy_file(VORX_BINARY, root / "install" / "vorx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "wb" truncates, so nothing of the previous case's text remains.
        std::FILE* f = std::fopen((root / "install" / "data" / "arena.json").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        // Closing flushes the text to the file before the program starts.
        std::fclose(f);
        // Each case starts without a profile left by the one before.
        std::filesystem::remove_all(root / "profile");
        // stderr is merged into stdout, so the line count below covers everything the program
        // prints.
        const std::string cmd = (root / "install" / "vorx").string() + " --data-dir '" +
                                (root / "profile").string() +
                                "' sim --mode classic --matches 1 --log 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::array<char, 4096> buf;
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;)
            out.append(buf.data(), n);
        int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << out;
        // Exactly 1, not just nonzero: a crash passed on by the shell would also count as a normal
        // exit, but with a code above 128.
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("arena.json: "), std::string::npos) << out;
    }
}

TEST(Cli, PrefsGetSetThroughTheProfile) {
    TempDataDir dir;
    // Nothing has been stored yet, so this is the default.
    EXPECT_EQ(Vorx(dir, "prefs get coin").out, "500\n");
    EXPECT_EQ(Vorx(dir, "prefs set coin 1234").code, 0);
    EXPECT_EQ(Vorx(dir, "prefs get coin").out, "1234\n");
    EXPECT_EQ(Vorx(dir, "prefs set bshc 33.333336").code, 0);
    // The value comes back with seven significant digits: 33.333336 is printed as 33.33334.
    EXPECT_EQ(Vorx(dir, "prefs get bshc").out, "33.33334\n");
    // Refused input changes nothing.
    EXPECT_NE(Vorx(dir, "prefs set coin 12x").code, 0);
    EXPECT_NE(Vorx(dir, "prefs set nokey 1").code, 0);
    EXPECT_NE(Vorx(dir, "prefs get nokey").code, 0);
    // Still 1234: the refused "12x" was not stored as 12.
    EXPECT_EQ(Vorx(dir, "prefs get coin").out, "1234\n");

    CmdResult raw = Vorx(dir, "prefs dump --raw");
    ASSERT_EQ(raw.code, 0);
    EXPECT_NE(raw.out.find("UXVpZXRIYXJib3JNaW503UD1NCpJigw= = "), std::string::npos) << raw.out;
    EXPECT_EQ(raw.out.find("1234"), std::string::npos);  // nothing stored in the clear
}

TEST(Cli, HelpVersionAndBadArguments) {
    TempDataDir dir;
    EXPECT_EQ(Vorx(dir, "--version").code, 0);
    CmdResult help = Vorx(dir, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("sim"), std::string::npos);
    // Both an unknown mode and a missing one are errors; sim does not fall back to a default mode.
    EXPECT_NE(Vorx(dir, "sim --mode chess").code, 0);
    EXPECT_NE(Vorx(dir, "sim").code, 0);
}

}  // namespace
}  // namespace vorx::test
