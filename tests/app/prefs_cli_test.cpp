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
    return RunCommand(std::string(VORX_BINARY) + " " + args);
}

CmdRun Prefs(const TempDataDir& dir, const std::string& args) {
    return Vorx("--data-dir '" + dir.path() + "' prefs " + args);
}

struct Expect {
    const char* args;
    int code;
    const char* out;  // exact stdout; null: not checked
};

void Check(const TempDataDir& dir, const std::vector<Expect>& expects) {
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.args);
        const CmdRun r = Prefs(dir, e.args);
        EXPECT_EQ(r.code, e.code) << r.out << r.err;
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
        std::ofstream(dir.path() + "/prefs.db", std::ios::binary) << std::string(5000, 'Z');
        Check(dir,
              {{"get coin", 1, ""}, {"dump", 1, ""}, {"dump --raw", 1, ""}, {"set coin 5", 1, ""}});
    }
    {
        SCOPED_TRACE("a damaged entry");
        TempDataDir dir;
        ASSERT_EQ(Prefs(dir, "set username ada").code, 0);
        Application::SetPersistentDataPath(dir.path());
        PrefsStore::SetString(SecuredPrefs::Encrypt("coin", "Vorx.io"), "not base64 !!");
        PrefsStore::Close();
        Check(dir, {{"get coin", 1, ""},
                    {"get username", 0, "ada\n"},
                    {"set coin 7", 0, ""},
                    {"get coin", 0, "7\n"}});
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
        const int code = RunInChild([&] {
            if (MakeReadOnly(dir.path()).empty()) setenv("VORX_SETTING_PREFS_READ_ONLY", "1", 1);
            Check(dir, {{"get coin", 0, "1234\n"}, {"set coin 5", 1, ""}});
        });
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(code, 0);
    }
    EXPECT_NE(Vorx("--data-dir '' prefs get coin").code, 0);
}

// Another process holds the store across a whole match (start and end): the match plays the
// mode asked for, and once the lock is gone — at the latest before the process ends — the
// balance is exactly the old one plus what the match paid, and the best score is recorded.
TEST(PrefsCli, SimAcrossALockedStoreBanksExactlyTheCoinsEarned) {
    const struct {
        const char* mode;
        LockKind kind;
        const char* bestKey;
    } cases[] = {
        {"classic", LockKind::WholeFile, "bs"},
        {"survival", LockKind::Writer, "bssv"},
        {"hardcore", LockKind::WholeFile, "bshc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDataDir dir;
        ASSERT_EQ(Prefs(dir, "set coin 100000").code, 0);
        StoreLockHolder holder(dir.path() + "/prefs.db", c.kind, 2.5);
        ASSERT_TRUE(holder.locked());
        const CmdRun sim = Vorx("--data-dir '" + dir.path() + "' sim --mode " + c.mode +
                                " --matches 1 --seed 3 --json");
        ASSERT_EQ(sim.code, 0) << sim.err;
        holder.Wait();
        const nlohmann::json match = nlohmann::json::parse(sim.out.substr(0, sim.out.find('\n')));
        EXPECT_EQ(match["mode"], c.mode);
        const int64_t coins = match["coins"].get<int64_t>();
        EXPECT_GT(coins, 0);
        EXPECT_EQ(Prefs(dir, "get coin").out, std::to_string(100000 + coins) + "\n");
        const CmdRun best = Prefs(dir, std::string("get ") + c.bestKey);
        EXPECT_EQ(best.code, 0);
        EXPECT_NE(best.out, "0\n");
        EXPECT_EQ(Prefs(dir, "get mode").out,
                  std::string(c.mode == std::string("survival")  ? "0\n"
                              : c.mode == std::string("classic") ? "1\n"
                                                                 : "2\n"));
    }
}

}  // namespace
}  // namespace vorx::test
