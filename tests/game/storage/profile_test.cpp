// Banking and best scores against a store that cannot be used for a while: the change is kept,
// never built on a default, and lands exactly once when the store works again.

#include "game/storage/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/settings.h"
#include "engine/io/prefs_store.h"
#include "engine/io/temp_data_folder.h"
#include "fixtures/store_faults.h"
#include "game/match/global.h"
#include "game/storage/secured_prefs.h"

namespace vorx {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class ProfileTest : public testing::TempDataFolder {
protected:
    void SetUp() override {
        TempDataFolder::SetUp();
        Settings::Reset();
    }
    void TearDown() override {
        Global::DiscardPendingProfile();
        Settings::Reset();
        TempDataFolder::TearDown();
    }

    /// The stored value, read past the profile (and what it keeps in memory).
    static int64_t Stored(std::string_view key, int64_t fallback) {
        return SecuredPrefs::GetLong(key, fallback);
    }
};

// Two matches end while the store refuses: the balance shown is the real one plus the coins,
// nothing is written meanwhile, and afterwards the store holds exactly old + earned and the
// better best scores.
TEST_F(ProfileTest, MatchEndsWhileTheStoreRefusesBankExactlyOnceLater) {
    enum class Fault { WholeFileLock, WriterLock, ReadOnly };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"whole file locked", Fault::WholeFileLock},
        {"writer's transaction open", Fault::WriterLock},
        {"read-only", Fault::ReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Global::set_coin(100000);
        Global::set_bestScore(50);
        Global::set_bestScoreSurvival(3);
        Global::set_bestScoreHardcore(40.5f);
        std::optional<test::StoreLockHolder> holder;
        if (c.fault == Fault::ReadOnly)
            Settings::Set("prefs.read_only", "1");
        else
            holder.emplace(PrefsStore::Path(), c.fault == Fault::WholeFileLock
                                                   ? test::LockKind::WholeFile
                                                   : test::LockKind::Writer);
        ASSERT_TRUE(!holder || holder->locked());
        Debug::SetSink({});

        Global::BankCoins(421);
        Global::RecordBestScore(60);
        Global::RecordBestScoreSurvival(2);
        Global::RecordBestScoreHardcore(55.25f, false);
        Global::BankCoins(100);  // a second match
        Global::RecordBestScore(55);
        Global::RecordBestScoreSurvival(4);
        Global::RecordBestScoreHardcore(12.0f, false);
        EXPECT_TRUE(Global::HasPendingProfile());
        EXPECT_EQ(Global::coin(), 100521);
        EXPECT_EQ(Global::bestScore(), 60);
        EXPECT_EQ(Global::bestScoreSurvival(), 2);
        EXPECT_EQ(Global::bestScoreHardcore(), 55.25f);

        if (holder) holder->Release();
        Settings::Reset();
        PrefsStore::RetryNow();
        EXPECT_EQ(Stored("coin", 0), 100000) << "nothing written meanwhile";
        EXPECT_EQ(Global::coin(), 100521);  // the next profile access writes what waited
        EXPECT_FALSE(Global::HasPendingProfile());
        EXPECT_EQ(Stored("coin", 0), 100521);
        EXPECT_EQ(Stored("bs", 0), 60);
        EXPECT_EQ(Stored("bssv", 0), 2);
        EXPECT_EQ(SecuredPrefs::GetFloat("bshc"), 55.25f);
        Debug::SetSink(Debug::ConsoleSink());
    }
}

// A best score stored meanwhile by someone else is respected: the candidate is only written
// if it still beats what is stored then; an amount is added to the balance as stored then.
TEST_F(ProfileTest, PendingChangesApplyToTheValueStoredWhenTheyLand) {
    Global::set_coin(1000);
    Global::set_bestScore(10);
    {
        test::StoreLockHolder holder(PrefsStore::Path(), test::LockKind::WholeFile);
        ASSERT_TRUE(holder.locked());
        Debug::SetSink({});
        Global::BankCoins(50);
        Global::RecordBestScore(30);
    }
    // Another tool wrote while this process kept its changes.
    PrefsStore::RetryNow();
    SecuredPrefs::SetLong("coin", 7000);
    SecuredPrefs::SetLong("bs", 99);
    EXPECT_EQ(Global::coin(), 7050);
    EXPECT_EQ(Stored("bs", 0), 99);
    EXPECT_EQ(Global::bestScore(), 99);
    Debug::SetSink(Debug::ConsoleSink());
}

TEST_F(ProfileTest, BankingSaturatesAtTheEndsOfTheRange) {
    const struct {
        int64_t balance;
        int64_t amounts[2];
        int64_t after;
    } cases[] = {
        {kMax - 5, {100, 0}, kMax},      {kMax, {1, -1}, kMax - 1}, {kMin + 5, {-100, 0}, kMin},
        {kMax - 10, {kMax, kMax}, kMax}, {0, {kMin, kMin}, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        Global::set_coin(c.balance);
        for (int64_t amount : c.amounts)
            Global::BankCoins(amount);
        EXPECT_EQ(Global::coin(), c.after);
        EXPECT_EQ(Stored("coin", 0), c.after);
    }
    // Amounts kept while the store refuses saturate as well.
    Global::set_coin(kMax - 1);
    Settings::Set("prefs.read_only", "1");
    Debug::SetSink({});
    Global::BankCoins(kMax);
    Global::BankCoins(kMax);
    EXPECT_EQ(Global::coin(), kMax);
    Settings::Reset();
    PrefsStore::RetryNow();
    EXPECT_EQ(Global::coin(), kMax);
    EXPECT_EQ(Stored("coin", 0), kMax);
    Debug::SetSink(Debug::ConsoleSink());
}

// Before the process ends it waits a bounded time for a lock to go; a lock that outlasts the
// wait leaves one line saying what was not saved.
TEST_F(ProfileTest, SavingAtExitWaitsABoundedTimeForTheStore) {
    Global::set_coin(100000);
    {
        test::StoreLockHolder holder(PrefsStore::Path(), test::LockKind::WholeFile, 1.5);
        ASSERT_TRUE(holder.locked());
        Debug::SetSink({});
        Global::BankCoins(421);
        EXPECT_TRUE(Global::SavePendingProfile(std::chrono::seconds(20)));
        holder.Wait();
    }
    EXPECT_EQ(Stored("coin", 0), 100421);

    test::StoreLockHolder holder(PrefsStore::Path(), test::LockKind::WholeFile);
    ASSERT_TRUE(holder.locked());
    Global::BankCoins(9);
    LogCapture log;
    EXPECT_FALSE(Global::SavePendingProfile(std::chrono::milliseconds(300)));
    bool reported = false;
    for (const LogCapture::Line& line : log.lines())
        reported |= line.level == LogLevel::Error &&
                    line.text.find("9 banked coins could not be saved") != std::string::npos;
    EXPECT_TRUE(reported);
    holder.Release();
    Global::DiscardPendingProfile();

    // Waiting cannot mend a damaged file: no wait at all (an hour would time the test out).
    PrefsStore::Close();
    std::filesystem::remove(PrefsStore::Path());
    std::ofstream(PrefsStore::Path(), std::ios::binary) << std::string(5000, 'Z');
    Global::BankCoins(5);
    EXPECT_FALSE(Global::SavePendingProfile(std::chrono::hours(1)));
    Debug::SetSink(Debug::ConsoleSink());
}

// A child banks one coin and records a best score per step and reports each step; it is
// killed mid-stream. Every reported bank must be there, at most one more, and every value
// must read back as a number.
TEST_F(ProfileTest, KillDuringBankingLosesNoBankedCoin) {
    Global::set_coin(500);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int64_t before = Stored("coin", -1);
        PrefsStore::Close();
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(acks[0]);
            Debug::SetSink({});
            for (int64_t i = 1;; ++i) {
                Global::BankCoins(1);
                Global::RecordBestScore(before + i);
                if (write(acks[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(acks[1]);
        int64_t acked = 0;
        while (acked < 30 + 40 * round && read(acks[0], &acked, sizeof acked) == sizeof acked) {
        }
        kill(child, SIGKILL);
        while (read(acks[0], &acked, sizeof acked) == sizeof acked) {
        }
        close(acks[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const int64_t coin = Stored("coin", -1);
        EXPECT_TRUE(coin == before + acked || coin == before + acked + 1)
            << coin << " after " << acked << " banks from " << before;
        const int64_t best = Stored("bs", -1);
        EXPECT_TRUE(best == before + acked || best == before + acked + 1) << best;
    }
}

}  // namespace
}  // namespace vorx
