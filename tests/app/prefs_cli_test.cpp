// `vorx prefs` and `vorx sim` as a user runs them, against a store that is damaged, locked,
// read-only or fine: the exit code says whether the value was really read or written.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/io/prefs_store.h"
#include "fixtures/game_fixture.h"
#include "fixtures/run_command.h"
#include "fixtures/store_faults.h"
#include "game/storage/secured_prefs.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

using CmdRun = CommandResult;

// The real binary with `args`; stdout and stderr apart.
CmdRun Vorx(const std::string& args) {
    // `args` is appended exactly as given, so a caller has to quote anything in it that may hold
    // spaces.
    return RunCommand(std::string(VORX_BINARY) + " " + args);
}

// Each call is a new run of the program, so a value printed by a later `get` has to come from the
// store, not from memory left by an earlier `set`.
CmdRun Prefs(const TempDataDir& dir, const std::string& args) {
    return Vorx("--data-dir '" + dir.path() + "' prefs " + args);
}

struct Expect {
    const char* args;
    // In the tables below, 0 means done, 1 that the store or entry could not be used, and 2 that
    // the key or value was refused.
    int code;
    const char* out;  // exact stdout; null: not checked
};

// Rows run in order on the same folder and may build on each other: `set coin 1234` is proved by
// the `get coin` after it. A failed row does not stop the later ones.
void Check(const TempDataDir& dir, const std::vector<Expect>& expects) {
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.args);
        const CmdRun r = Prefs(dir, e.args);
        EXPECT_EQ(r.code, e.code) << r.out << r.err;
        // An empty string is still compared, so a failing `get` must leave stdout empty; only null
        // skips the check.
        if (e.out) {
            EXPECT_EQ(r.out, e.out) << r.err;
        }
        if (e.code == 1) {
            EXPECT_NE(r.err.find("vorx prefs:"), std::string::npos) << r.err;
        }
    }
}

TEST(PrefsCli, ExitCodesSayWhetherTheValueWasReallyReadOrWritten) {
    {
        SCOPED_TRACE("a working store");
        TempDataDir dir;
        // Nothing is stored yet, so the first 500 is a default. 1e39 fits a double but exceeds the
        // largest float, about 3.4e38.
        Check(dir, {{"get coin", 0, "500\n"},
                    {"set coin 1234", 0, ""},
                    {"get coin", 0, "1234\n"},
                    {"set bshc NaN", 2, ""},
                    {"set bshc Infinity", 2, ""},
                    {"set bshc 1e39", 2, ""},
                    {"set coin 12x", 2, ""},
                    {"get nokey", 2, ""},
                    {"dump", 0, nullptr}});
    }
    {
        SCOPED_TRACE("a damaged file");
        TempDataDir dir;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the first command runs.
        std::ofstream(dir.path() + "/prefs.db", std::ios::binary) << std::string(5000, 'Z');
        Check(dir,
              {{"get coin", 1, ""}, {"dump", 1, ""}, {"dump --raw", 1, ""}, {"set coin 5", 1, ""}});
    }
    {
        SCOPED_TRACE("a damaged entry");
        TempDataDir dir;
        ASSERT_EQ(Prefs(dir, "set username ada").code, 0);
        Application::SetPersistentDataPath(dir.path());
        // Entries are stored under an encrypted name, so the bad value has to go under the
        // encrypted form of `coin`. Spaces and `!` are outside the base64 alphabet.
        PrefsStore::SetString(SecuredPrefs::Encrypt("coin", "Vorx.io"), "not base64 !!");
        PrefsStore::Close();
        Check(dir, {{"get coin", 1, ""},
                    {"get username", 0, "ada\n"},
                    {"set coin 7", 0, ""},
                    {"get coin", 0, "7\n"}});
        // The `set coin 7` above replaced the bad value, so the entry is damaged again for `dump`,
        // which must still list the healthy entries yet exit with 1.
        PrefsStore::SetString(SecuredPrefs::Encrypt("coin", "Vorx.io"), "not base64 !!");
        PrefsStore::Close();
        const CmdRun dump = Prefs(dir, "dump");
        EXPECT_EQ(dump.code, 1);
        EXPECT_NE(dump.out.find("username (string) = ada\n"), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("coin (long) = 500  (damaged"), std::string::npos) << dump.out;
    }
    for (const LockKind kind : {LockKind::WholeFile, LockKind::Writer}) {
        SCOPED_TRACE(kind == LockKind::WholeFile ? "locked whole" : "a writer's transaction");
        TempDataDir dir;
        // 1234 differs from the default 500, so a read that quietly fell back to the default would
        // show.
        ASSERT_EQ(Prefs(dir, "set coin 1234").code, 0);
        {
            StoreLockHolder holder(dir.path() + "/prefs.db", kind);
            ASSERT_TRUE(holder.locked());
            if (kind == LockKind::WholeFile)
                Check(dir, {{"get coin", 1, ""}, {"dump", 1, ""}, {"dump --raw", 1, ""}});
            else
                Check(dir, {{"get coin", 0, "1234\n"}});
            Check(dir, {{"set coin 5", 1, ""}});
        }
        Check(dir, {{"get coin", 0, "1234\n"}});  // the refused write did not land later either
    }
    {
        SCOPED_TRACE("a read-only folder");
        TempDataDir dir;
        ASSERT_EQ(Prefs(dir, "set coin 1234").code, 0);
        // Environment changes and failed expectations in a child process do not reach this one, so
        // its exit code carries the result.
        const int code = RunInChild([&] {
            if (MakeReadOnly(dir.path()).empty()) setenv("VORX_SETTING_PREFS_READ_ONLY", "1", 1);
            Check(dir, {{"get coin", 0, "1234\n"}, {"set coin 5", 1, ""}});
        });
        // Entries of a folder without write permission cannot be deleted, so access is restored
        // before `dir` goes away.
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(code, 0);
    }
    EXPECT_NE(Vorx("--data-dir '' prefs get coin").code, 0);
}

// Another process holds the store while a sim starts: the run waits for it, its matches start
// from the profile as it was (a stored Hardcore best of 99% is not beaten), and the profile is
// left exactly as it was (the matches play on a copy).
TEST(PrefsCli, SimAcrossALockedStoreStartsFromTheProfileAndLeavesIt) {
    const struct {
        const char* mode;
        LockKind kind;
        const char* headline;
    } cases[] = {
        {"classic", LockKind::WholeFile, "TIME OUT!"},
        {"hardcore", LockKind::Writer, "YOU CAN DO BETTER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDataDir dir;
        ASSERT_EQ(Prefs(dir, "set coin 100000").code, 0);
        ASSERT_EQ(Prefs(dir, "set bshc 99").code, 0);
        const std::string before = Prefs(dir, "dump").out;
        StoreLockHolder holder(dir.path() + "/prefs.db", c.kind, 1.5);
        ASSERT_TRUE(holder.locked());
        const CmdRun sim = Vorx("--data-dir '" + dir.path() + "' sim --mode " + c.mode +
                                " --matches 1 --seed 3 --json");
        ASSERT_EQ(sim.code, 0) << sim.err;
        // The lock must be gone before the final `dump`, which would fail under a whole-file lock.
        holder.Wait();
        const nlohmann::json match = nlohmann::json::parse(sim.out.substr(0, sim.out.find('\n')));
        EXPECT_EQ(match["mode"], c.mode);
        EXPECT_EQ(match["headline"], c.headline);
        // Coins were earned, so the unchanged dump below shows that they were not written to the
        // profile.
        EXPECT_GT(match["coins"].get<int64_t>(), 0);
        EXPECT_EQ(Prefs(dir, "dump").out, before);
    }
}

}  // namespace
}  // namespace vorx::test
