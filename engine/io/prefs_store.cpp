#include "engine/io/prefs_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

// Long enough to ride out another process's single write (the prefs command line tool while the
// game runs), short enough that a store held locked for good does not freeze a menu.
constexpr int kBusyTimeoutMs = 100;

// Durability: WAL with synchronous=FULL. In WAL mode a commit has written its frames to the
// log with write() before it returns, so even NORMAL survives a SIGKILL of the process (the
// kernel still holds the pages). FULL also fsyncs the log on every commit, so a write also
// survives a power loss or an OS crash (a phone whose battery dies), which NORMAL may roll
// back. Writes are rare (a handful at the end of a match), so the fsync is cheap insurance for
// the one thing the player keeps.
constexpr const char* kSetupSql =
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS prefs ("
    "  id INTEGER PRIMARY KEY,"  // insertion order; an upsert keeps the row (and its place)
    "  key TEXT NOT NULL UNIQUE,"
    "  value TEXT NOT NULL);";

enum Stmt { kGet, kSet, kHas, kDelete, kDeleteAll, kList, kStmtCount };

constexpr const char* kStmtSql[kStmtCount] = {
    "SELECT value FROM prefs WHERE key = ?1",
    "INSERT INTO prefs (key, value) VALUES (?1, ?2)"
    " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
    "SELECT 1 FROM prefs WHERE key = ?1",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    "SELECT key, value FROM prefs ORDER BY id",
};

std::string DatabasePath() {
    return Application::persistentDataPath() + "/prefs.db";
}

// What the player (or developer) can do about a failure, by its cause.
const char* Remedy(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another process holds it locked: close other copies of the game or any tool "
                   "using the file";
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return "the file is damaged: move it aside or delete it to start a fresh profile";
        default:
            return "check that the data folder exists, is writable and has free space";
    }
}

// One statement's use: binds text parameters and always leaves the statement reset, so it can
// be reused by the next call without a new prepare.
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Use() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    void Bind(int index, std::string_view text) {
        // A null pointer would bind SQL NULL; an empty value is still text.
        sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(),
                            SQLITE_STATIC, SQLITE_UTF8);
    }
    int Step() { return sqlite3_step(m_stmt); }
    std::string Column(int index) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        if (!text) return {};
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
    }

private:
    sqlite3_stmt* m_stmt;
};

class Connection {
public:
    ~Connection() { Close(); }

    std::mutex mutex;

    /// Opens the database of the current data folder if needed; false when it cannot be used.
    bool Ensure() {
        const std::string& folder = Application::persistentDataPath();
        if (m_db) {
            if (folder == m_folder) return true;
            Close();
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);  // a failure shows up in the open
        const std::string path = folder + "/prefs.db";
        int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            // The first statement reads the file: a damaged or locked file fails here.
            rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, kSetupSql, nullptr, nullptr, nullptr);
        for (int i = 0; rc == SQLITE_OK && i < kStmtCount; ++i)
            rc = sqlite3_prepare_v3(m_db, kStmtSql[i], -1, SQLITE_PREPARE_PERSISTENT, &m_stmts[i],
                                    nullptr);
        if (rc != SQLITE_OK) {
            Failed("open", rc);
            CloseQuietly();
            return false;
        }
        m_folder = folder;
        return true;
    }

    sqlite3_stmt* stmt(Stmt s) const { return m_stmts[s]; }

    /// Reports a failed call once per run of failures, with what to do about it.
    void Failed(const char* action, int rc) {
        if (m_failing) return;
        m_failing = true;
        std::string line = "Preferences: cannot ";
        line += action;
        line += ' ';
        line += DatabasePath();
        line += " (";
        line += m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        line += "); saved preferences read as empty and changes are not kept until it is fixed: ";
        line += Remedy(rc);
        line += '.';
        Debug::LogError(line);
    }

    /// Marks a call that worked; says so once after a run of failures.
    void Succeeded() {
        if (!m_failing) return;
        m_failing = false;
        Debug::Log("Preferences: " + DatabasePath() + " can be used again.");
    }

    /// Closes the database and forgets earlier failures.
    void Close() {
        CloseQuietly();
        m_failing = false;
    }

private:
    void CloseQuietly() {
        for (sqlite3_stmt*& s : m_stmts) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        sqlite3_close(m_db);
        m_db = nullptr;
        m_folder.clear();
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmts[kStmtCount] = {};
    std::string m_folder;  // the data folder m_db belongs to
    bool m_failing = false;
};

Connection& connection() {
    static Connection c;
    return c;
}

// Runs a write statement with up to two text parameters; failures are reported, not returned.
void Write(Stmt s, std::string_view a = {}, std::string_view b = {}, int params = 0) {
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    if (!c.Ensure()) return;
    Use use(c.stmt(s));
    if (params > 0) use.Bind(1, a);
    if (params > 1) use.Bind(2, b);
    int rc = use.Step();
    if (rc == SQLITE_DONE)
        c.Succeeded();
    else
        c.Failed("write", rc);
}

}  // namespace

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    if (!c.Ensure()) return std::string(defaultValue);
    Use use(c.stmt(kGet));
    use.Bind(1, key);
    int rc = use.Step();
    if (rc == SQLITE_ROW) {
        c.Succeeded();
        return use.Column(0);
    }
    if (rc == SQLITE_DONE)
        c.Succeeded();
    else
        c.Failed("read", rc);
    return std::string(defaultValue);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    Write(kSet, key, value, 2);
}

bool PrefsStore::HasKey(std::string_view key) {
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    if (!c.Ensure()) return false;
    Use use(c.stmt(kHas));
    use.Bind(1, key);
    int rc = use.Step();
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        c.Succeeded();
    else
        c.Failed("read", rc);
    return rc == SQLITE_ROW;
}

void PrefsStore::DeleteKey(std::string_view key) {
    Write(kDelete, key, {}, 1);
}

void PrefsStore::DeleteAll() {
    Write(kDeleteAll);
}

std::vector<PrefsStore::Entry> PrefsStore::Entries() {
    std::vector<Entry> entries;
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    if (!c.Ensure()) return entries;
    Use use(c.stmt(kList));
    int rc;
    while ((rc = use.Step()) == SQLITE_ROW)
        entries.push_back({use.Column(0), use.Column(1)});
    if (rc == SQLITE_DONE) {
        c.Succeeded();
    } else {
        c.Failed("read", rc);
        entries.clear();  // a partial listing would pass for the whole store
    }
    return entries;
}

void PrefsStore::Close() {
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    c.Close();
}

std::string PrefsStore::Path() {
    return DatabasePath();
}

}  // namespace vorx
