#include "engine/io/prefs_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/io/temp_data_folder.h"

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

// Kills and reaps a forked child when the test leaves, also through a failed assertion.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : m_pid(pid) {}
    ~ChildGuard() { Release(); }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    void Release() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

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

// Another process holding the database locked: reads come back absent, writes are dropped,
// nothing blocks for long, and the store recovers by itself once the lock is released.
TEST_F(PrefsStoreTest, LockedByAnotherProcessFailsQuietlyAndRecovers) {
    PrefsStore::SetString("coin", "500");
    PrefsStore::Close();
    const std::string path = PrefsStore::Path();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Hold the write lock over the lock bytes of the database file, as a writer would.
        const int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000;
        lock.l_len = 512;
        const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    ChildGuard holder(child);
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, '1');

    {
        LogCapture log;
        EXPECT_EQ(PrefsStore::GetString("coin", "0"), "0");
        PrefsStore::SetString("coin", "9");
        EXPECT_FALSE(PrefsStore::HasKey("coin"));
        ASSERT_EQ(ErrorCount(log), 1);
        EXPECT_NE(log.lines()[0].text.find("locked"), std::string::npos) << log.lines()[0].text;
    }

    holder.Release();
    EXPECT_EQ(PrefsStore::GetString("coin"), "500");  // the write made while locked is gone
    PrefsStore::SetString("coin", "9");
    EXPECT_EQ(PrefsStore::GetString("coin"), "9");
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
