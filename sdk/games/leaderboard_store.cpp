#include "sdk/games/leaderboard_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace vorx::games {
namespace {

// Short: a leaderboard is never worth freezing a menu for.
constexpr int kBusyTimeoutMs = 100;

// Writes happen on the main thread during a frame, so they must not wait for the disk: WAL with
// synchronous=NORMAL commits without an fsync (which took 1 to 20 ms here) and still survives a
// crash of the process. A power loss may drop the last submissions, which costs nothing lasting:
// the game sends its stored best again every time the menu shows it.
constexpr const char* kJournalSql = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// `seq` orders equal scores: it is taken from a counter when an account's score changes (and
// kept when the same score is sent again, as the game does on every menu refresh), so the
// account that reached a score first stays ahead of those that reached it later.
constexpr const char* kSetupSql =
    "CREATE TABLE IF NOT EXISTS scores ("
    "  board TEXT NOT NULL,"
    "  user_id TEXT NOT NULL,"
    "  user_name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  PRIMARY KEY (board, user_id));";

enum Stmt { kSubmit, kHigherFirst, kLowerFirst, kStmtCount };

constexpr const char* kStmtSql[kStmtCount] = {
    "INSERT INTO scores (board, user_id, user_name, score, seq)"
    " VALUES (?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(seq), 0) + 1 FROM scores))"
    " ON CONFLICT (board, user_id) DO UPDATE SET"
    "  user_name = excluded.user_name,"
    "  seq = CASE WHEN score = excluded.score THEN seq ELSE excluded.seq END,"
    "  score = excluded.score"
    // The game sends its best again on every menu refresh: an unchanged row costs no write.
    " WHERE score <> excluded.score OR user_name <> excluded.user_name",
    "SELECT user_id, user_name, score FROM scores WHERE board = ?1 ORDER BY score DESC, seq",
    "SELECT user_id, user_name, score FROM scores WHERE board = ?1 ORDER BY score ASC, seq",
};

// What the player (or developer) can do about a failure, by its cause.
const char* Remedy(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another process holds it locked: close other copies of the game";
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_ERROR:  // e.g. a table of the same name laid out differently
            return "the file is damaged: delete it to start the leaderboards afresh";
        default:
            return "check that the data folder exists, is writable and has free space";
    }
}

// One use of a prepared statement; leaves it reset for the next call.
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Use() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    void Bind(int index, const std::string& text) {
        sqlite3_bind_text64(m_stmt, index, text.c_str(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    int Step() { return sqlite3_step(m_stmt); }
    std::string Text(int index) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        if (!text) return {};
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
    }
    int64_t Int(int index) const { return sqlite3_column_int64(m_stmt, index); }

private:
    sqlite3_stmt* m_stmt;
};

}  // namespace

struct LeaderboardStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmts[kStmtCount] = {};
    std::string folder;  // the data folder `db` belongs to
    bool failing = false;

    ~Impl() { CloseQuietly(); }

    // Opens the file of the current data folder if needed; false when it cannot be used.
    bool Ensure() {
        const std::string& current = Application::persistentDataPath();
        if (db) {
            if (current == folder) return true;
            CloseQuietly();
        }
        std::error_code ec;
        std::filesystem::create_directories(current, ec);  // a failure shows up in the open
        const std::string path = current + "/games.db";
        int rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // The first statement reads the file: a damaged one fails here.
            rc = sqlite3_exec(db, kJournalSql, nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSetupSql, nullptr, nullptr, nullptr);
        for (int i = 0; rc == SQLITE_OK && i < kStmtCount; ++i)
            rc = sqlite3_prepare_v3(db, kStmtSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts[i],
                                    nullptr);
        if (rc != SQLITE_OK) {
            Failed("open", rc);
            CloseQuietly();
            return false;
        }
        folder = current;
        return true;
    }

    // Reports a failure once per run of failures, with what to do about it.
    void Failed(const char* action, int rc) {
        if (failing) return;
        failing = true;
        std::string line = "Games service: cannot ";
        line += action;
        line += ' ';
        line += Path();
        line += " (";
        line += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        line += "); leaderboards read as empty and scores are not kept until it is fixed: ";
        line += Remedy(rc);
        line += '.';
        Debug::LogError(line);
    }

    void Succeeded() {
        if (!failing) return;
        failing = false;
        Debug::Log("Games service: " + Path() + " can be used again.");
    }

    void CloseQuietly() {
        for (sqlite3_stmt*& s : stmts) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        sqlite3_close(db);
        db = nullptr;
        folder.clear();
    }
};

LeaderboardStore::LeaderboardStore() : m_impl(std::make_unique<Impl>()) {}

LeaderboardStore::~LeaderboardStore() = default;

bool LeaderboardStore::Submit(const std::string& boardId, const LeaderboardEntry& entry) {
    if (!m_impl->Ensure()) return false;
    Use use(m_impl->stmts[kSubmit]);
    use.Bind(1, boardId);
    use.Bind(2, entry.userId);
    use.Bind(3, entry.userName);
    use.Bind(4, entry.score);
    const int rc = use.Step();
    if (rc != SQLITE_DONE) {
        m_impl->Failed("write", rc);
        return false;
    }
    m_impl->Succeeded();
    return true;
}

std::vector<LeaderboardEntry> LeaderboardStore::Entries(const std::string& boardId,
                                                        bool lowerIsBetter) {
    std::vector<LeaderboardEntry> out;
    if (!m_impl->Ensure()) return out;
    Use use(m_impl->stmts[lowerIsBetter ? kLowerFirst : kHigherFirst]);
    use.Bind(1, boardId);
    int rc;
    while ((rc = use.Step()) == SQLITE_ROW)
        out.push_back({use.Text(0), use.Text(1), use.Int(2)});
    if (rc != SQLITE_DONE) {
        // A damaged page part-way through: half a board would rank players wrongly.
        m_impl->Failed("read", rc);
        out.clear();
        return out;
    }
    m_impl->Succeeded();
    return out;
}

void LeaderboardStore::Close() {
    m_impl->CloseQuietly();
    m_impl->failing = false;
}

std::string LeaderboardStore::Path() {
    return Application::persistentDataPath() + "/games.db";
}

}  // namespace vorx::games
