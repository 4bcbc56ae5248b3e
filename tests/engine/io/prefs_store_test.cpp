#include "engine/io/prefs_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/settings.h"
#include "engine/io/sqlite_file.h"
#include "engine/io/temp_data_folder.h"
#include "fixtures/store_faults.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Listing() {
    Pairs out;
    for (PrefsStore::Entry& e : PrefsStore::Entries())
        out.emplace_back(std::move(e.key), std::move(e.value));
    return out;
}

int ErrorCount(const LogCapture& log) {
    int n = 0;
    for (const LogCapture::Line& l : log.lines())
        n += l.level == LogLevel::Error;
    return n;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using PrefsStoreTest = testing::TempDataFolder;

TEST_F(PrefsStoreTest, StoresReplacesDeletesAndListsInInsertionOrder) {
    EXPECT_EQ(PrefsStore::GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(PrefsStore::GetString("missing"), "");
    EXPECT_FALSE(PrefsStore::HasKey("missing"));
    EXPECT_TRUE(fs::exists(m_data + "/prefs.db"));

    const std::string odd = "Ağaç 'x'; DROP TABLE prefs;--\n\t";
    PrefsStore::SetString("b", "1");
    PrefsStore::SetString("a", "2");
    PrefsStore::SetString("empty", std::string_view{});  // null data pointer, still a value
    PrefsStore::SetString(odd, odd);
    PrefsStore::SetString("b", "3");  // replaced in place: keeps its listing position

    EXPECT_EQ(Listing(), (Pairs{{"b", "3"}, {"a", "2"}, {"empty", ""}, {odd, odd}}));
    EXPECT_TRUE(PrefsStore::HasKey("empty"));
    EXPECT_EQ(PrefsStore::GetString("empty", "fallback"), "");
    EXPECT_EQ(PrefsStore::GetString(odd), odd);

    PrefsStore::DeleteKey("a");
    PrefsStore::DeleteKey("never-written");
    PrefsStore::SetString("a", "4");  // a new entry goes last
    EXPECT_EQ(Listing(), (Pairs{{"b", "3"}, {"empty", ""}, {odd, odd}, {"a", "4"}}));
    PrefsStore::Save();

    PrefsStore::DeleteAll();
    EXPECT_TRUE(Listing().empty());
    EXPECT_FALSE(PrefsStore::HasKey("b"));
}

TEST_F(PrefsStoreTest, SurvivesReopeningAndFollowsTheDataFolder) {
    PrefsStore::SetString("coin", "500");
    PrefsStore::SetString("mode", "1");
    PrefsStore::Close();
    EXPECT_EQ(Listing(), (Pairs{{"coin", "500"}, {"mode", "1"}}));

    // A changed data folder is picked up without an explicit Close.
    const std::string other = m_root + "/other";
    Application::SetPersistentDataPath(other);
    EXPECT_FALSE(PrefsStore::HasKey("coin"));
    PrefsStore::SetString("coin", "7");
    EXPECT_EQ(PrefsStore::Path(), other + "/prefs.db");

    Application::SetPersistentDataPath(m_data);
    EXPECT_EQ(PrefsStore::GetString("coin"), "500");
    Application::SetPersistentDataPath(other);
    EXPECT_EQ(PrefsStore::GetString("coin"), "7");
}

// A file that is not a database (or cannot be opened at all) must not crash, must not be
// overwritten (the player may still recover it) and must be reported once with a remedy.
TEST_F(PrefsStoreTest, UnusableFileLogsOnceAndReadsAsAbsent) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
        const char* remedy;
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(5000, '\x5a') << "not sqlite";
         },
         "move it aside or delete it"},
        {"garbage with a database header",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary)
                 << "SQLite format 3" << '\0' << std::string(4000, '\xff');
         },
         "move it aside or delete it"},
        {"a folder in its place", [](const std::string& path) { fs::create_directories(path); },
         "writable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsStore::Close();
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        const std::string path = m_data + "/prefs.db";
        c.damage(path);
        const std::string before = fs::is_regular_file(path) ? ReadFile(path) : "";

        LogCapture log;
        EXPECT_EQ(PrefsStore::GetString("coin", "500"), "500");
        EXPECT_FALSE(PrefsStore::HasKey("coin"));
        PrefsStore::SetString("coin", "9");
        PrefsStore::DeleteKey("coin");
        PrefsStore::DeleteAll();
        EXPECT_TRUE(PrefsStore::Entries().empty());
        EXPECT_EQ(PrefsStore::GetString("coin"), "");

        ASSERT_EQ(ErrorCount(log), 1);
        const std::string& line = log.lines()[0].text;
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(c.remedy), std::string::npos) << line;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(ReadFile(path), before);
        }

        // Once the file is moved aside the store works again, without a restart.
        fs::remove_all(path);
        PrefsStore::SetString("coin", "9");
        EXPECT_EQ(PrefsStore::GetString("coin"), "9");
        EXPECT_EQ(ErrorCount(log), 1);
        EXPECT_TRUE(log.Contains("Preferences: " + path + " can be used again."));
    }
}

// Another process holding the database: nothing is mistaken for an absent entry, nothing blocks
// for long, and the store recovers by itself (after its short pause) once the lock is gone.
TEST_F(PrefsStoreTest, LockedByAnotherProcessIsUnavailableNotAbsentAndRecovers) {
    const struct {
        const char* name;
        test::LockKind kind;
        PrefsStatus read;  // what a read gets while the lock is held
    } cases[] = {
        {"whole file locked", test::LockKind::WholeFile, PrefsStatus::Unavailable},
        {"writer's transaction open", test::LockKind::Writer, PrefsStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsStore::SetString("coin", "500");
        test::StoreLockHolder holder(PrefsStore::Path(), c.kind);
        ASSERT_TRUE(holder.locked());

        LogCapture log;
        std::string value = "untouched";
        EXPECT_EQ(PrefsStore::Read("coin", value), c.read);
        EXPECT_EQ(value, c.read == PrefsStatus::Ok ? "500" : "untouched");
        EXPECT_EQ(PrefsStore::Write("coin", "9"), PrefsStatus::Unavailable);
        // During the pause every call fails at once, reads included.
        EXPECT_EQ(PrefsStore::Contains("coin"), PrefsStatus::Unavailable);
        EXPECT_EQ(PrefsStore::GetString("coin", "0"), "0");
        ASSERT_EQ(ErrorCount(log), 1);
        EXPECT_NE(log.lines()[0].text.find("locked"), std::string::npos) << log.lines()[0].text;

        holder.Release();
        std::this_thread::sleep_for(SqliteFile::kLockPause);
        EXPECT_EQ(PrefsStore::GetString("coin"), "500");  // the write made while locked is gone
        EXPECT_EQ(PrefsStore::Write("coin", "9"), PrefsStatus::Ok);
        EXPECT_EQ(PrefsStore::GetString("coin"), "9");
        EXPECT_TRUE(log.Contains("Preferences: " + PrefsStore::Path() + " can be used again."));
    }
}

// A folder that cannot be written (where the write-ahead log cannot be set up) opens the store
// for reading only: the real entries, never an empty profile; writes are refused with one line.
TEST_F(PrefsStoreTest, ReadOnlyFolderReadsTheRealEntriesAndRefusesWrites) {
    PrefsStore::SetString("coin", "1234");
    PrefsStore::SetString("username", "ada");
    const Pairs stored = Listing();
    const std::string empty = m_root + "/empty";
    fs::create_directories(empty);

    const int code = test::RunInChild([&] {
        std::string how = test::MakeReadOnly(m_data);
        test::MakeReadOnly(empty);
        if (how.empty()) {
            // Root without the right to mount: the setting that forces reading only.
            Settings::Set("prefs.read_only", "1");
            how = "setting";
        }
        std::printf("read-only by %s\n", how.c_str());
        LogCapture log;
        EXPECT_EQ(Listing(), stored);
        std::string value;
        EXPECT_EQ(PrefsStore::Read("coin", value), PrefsStatus::Ok);
        EXPECT_EQ(value, "1234");
        EXPECT_EQ(PrefsStore::Read("never", value), PrefsStatus::Absent);
        EXPECT_TRUE(PrefsStore::IsReadOnly());
        EXPECT_EQ(PrefsStore::Write("coin", "1"), PrefsStatus::ReadOnly);
        EXPECT_EQ(PrefsStore::Remove("coin"), PrefsStatus::ReadOnly);
        EXPECT_EQ(PrefsStore::GetString("coin"), "1234");
        ASSERT_EQ(ErrorCount(log), 1);
        EXPECT_NE(log.lines()[0].text.find("reading only"), std::string::npos)
            << log.lines()[0].text;

        // A read-only folder without a profile reads as an empty one.
        Application::SetPersistentDataPath(empty);
        EXPECT_EQ(PrefsStore::Read("coin", value), PrefsStatus::Absent);
        EXPECT_EQ(PrefsStore::Write("coin", "1"), PrefsStatus::ReadOnly);
        EXPECT_FALSE(fs::exists(empty + "/prefs.db"));
        Settings::Reset();
    });
    fs::permissions(m_data, fs::perms::owner_all);
    fs::permissions(empty, fs::perms::owner_all);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Listing(), stored);
}

// A full disk: writes fail, and everything stored before stays readable — with the file open,
// after reopening it, and once there is room again.
TEST_F(PrefsStoreTest, FullDiskLosesNothingAlreadyStored) {
    const int code = test::RunInChild([&] {
        fs::create_directories(m_data);
        const bool tmpfs = test::MountSmallDisk(m_data, 8 << 20);
        std::printf("full disk by %s\n", tmpfs ? "a small tmpfs" : "a file-size limit");
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(PrefsStore::Write("k" + std::to_string(i), std::string(100, 'a' + i % 26)),
                      PrefsStatus::Ok);
        const Pairs stored = Listing();

        std::string filler;
        struct rlimit unlimited {};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        if (tmpfs) {
            filler = test::FillDisk(m_data);
        } else {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            struct rlimit none = unlimited;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
        }
        Debug::SetSink({});
        for (int i = 0; i < 20; ++i)
            EXPECT_NE(PrefsStore::Write("new" + std::to_string(i), std::string(5000, 'n')),
                      PrefsStatus::Ok);
        EXPECT_NE(PrefsStore::Write("k1", "replaced"), PrefsStatus::Ok);
        EXPECT_EQ(Listing(), stored);
        // Reopened while full: the real entries, or (when not even the log's shared memory can
        // be set up) nothing at all — never an empty or partial profile.
        PrefsStore::Close();
        std::vector<PrefsStore::Entry> entries;
        const PrefsStatus reopened = PrefsStore::ReadAll(entries);
        std::printf("reopened while full: %s\n",
                    reopened == PrefsStatus::Ok ? "read-only" : "unavailable");
        if (reopened == PrefsStatus::Ok)
            EXPECT_EQ(Listing(), stored);
        else
            EXPECT_EQ(reopened, PrefsStatus::Unavailable);
        EXPECT_NE(PrefsStore::Write("k1", "replaced"), PrefsStatus::Ok);

        if (tmpfs)
            fs::remove(filler);
        else
            setrlimit(RLIMIT_FSIZE, &unlimited);
        PrefsStore::Close();
        EXPECT_EQ(Listing(), stored);
        EXPECT_EQ(PrefsStore::Write("after", "ok"), PrefsStatus::Ok);
        PrefsStore::Close();
        Pairs after = stored;
        after.emplace_back("after", "ok");
        EXPECT_EQ(Listing(), after);
    });
    EXPECT_EQ(code, 0);
}

// A child writes a stream of entries and reports each finished write through a pipe; it is
// killed mid-stream. Every write it reported must be there afterwards, and the file usable.
TEST_F(PrefsStoreTest, KillMidStreamLosesNoFinishedWrite) {
    PrefsStore::SetString("before", "kept");
    uint32_t next = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PrefsStore::Close();  // the child must not share the parent's connection
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(acks[0]);
            Debug::SetSink({});
            for (uint32_t i = next;; ++i) {
                PrefsStore::SetString("k" + std::to_string(i), "value " + std::to_string(i));
                if (write(acks[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        close(acks[1]);
        const uint32_t killAfter = 40 + 60 * round;
        uint32_t acked = 0, last = 0;
        while (acked < killAfter && read(acks[0], &last, sizeof last) == sizeof last)
            ++acked;
        kill(child, SIGKILL);
        while (read(acks[0], &last, sizeof last) == sizeof last)
            ++acked;  // reported before death
        close(acks[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(acked, last - next + 1);

        for (uint32_t i = next; i <= last; ++i)
            ASSERT_EQ(PrefsStore::GetString("k" + std::to_string(i)), "value " + std::to_string(i))
                << "write " << i << " was reported done";
        next = last + 2;  // the write in flight may or may not have landed
    }
    EXPECT_EQ(PrefsStore::GetString("before"), "kept");
    PrefsStore::SetString("after", "ok");
    PrefsStore::Close();
    EXPECT_EQ(PrefsStore::GetString("after"), "ok");
}

}  // namespace
}  // namespace vorx
