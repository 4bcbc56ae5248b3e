#include "engine/io/prefs_store.h"

#include <sqlite3.h>

#include <mutex>

#include "engine/core/settings.h"
#include "engine/io/sqlite_file.h"

namespace vorx {
namespace {

// Durability: WAL with synchronous=FULL. In WAL mode a commit has written its frames to the
// log with write() before it returns, so even NORMAL survives a SIGKILL of the process (the
// kernel still holds the pages). FULL also fsyncs the log on every commit, so a write also
// survives a power loss or an OS crash (a phone whose battery dies), which NORMAL may roll
// back. Writes are rare (a handful at the end of a match), so the fsync is cheap insurance for
// the one thing the player keeps.
constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    "  id INTEGER PRIMARY KEY,"  // insertion order; an upsert keeps the row (and its place)
    "  key TEXT NOT NULL UNIQUE,"
    "  value TEXT NOT NULL);";

enum Stmt { kGet, kSet, kHas, kDelete, kDeleteAll, kList, kStmtCount };

constexpr const char* kStmtSql[kStmtCount] = {
    "SELECT value FROM prefs WHERE key = ?1",
    // One statement over two lines (the parentheses tell the compiler the joining is meant).
    ("INSERT INTO prefs (key, value) VALUES (?1, ?2)"
     " ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
    "SELECT 1 FROM prefs WHERE key = ?1",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    "SELECT key, value FROM prefs ORDER BY id",
};

constexpr SqliteFile::Config kConfig{
    "prefs.db",
    "Preferences",
    kPragmas,
    kSchema,
    kStmtSql,
    "saved preferences cannot be read or changed until it is fixed",
    "another process holds it locked: close other copies of the game or any tool using the file",
    "the file is damaged: move it aside or delete it to start a fresh profile",
    false,
};

/// The store's one file, and the lock that serialises its callers.
struct Store {
    std::mutex mutex;
    SqliteFile file{kConfig};

    /// Opens the file as the settings ask; false when it cannot be used now.
    bool Ensure() {
        file.SetForceReadOnly(Settings::GetBool("prefs.read_only", false));
        return file.Ensure();
    }
};

Store& store() {
    static Store s;
    return s;
}

PrefsStatus StatusOf(const SqliteFile::Use& use) {
    if (use.code() == SQLITE_ROW || use.code() == SQLITE_DONE) return PrefsStatus::Ok;
    if ((use.code() & 0xff) == SQLITE_READONLY) return PrefsStatus::ReadOnly;
    return PrefsStatus::Unavailable;
}

// Runs a write statement with up to two text parameters.
PrefsStatus Run(Stmt s, std::string_view a = {}, std::string_view b = {}, int params = 0) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.Ensure()) return PrefsStatus::Unavailable;
    SqliteFile::Use use(st.file, s);
    if (params > 0) use.Bind(1, a);
    if (params > 1) use.Bind(2, b);
    use.Next();
    st.file.Report("write", use);
    return StatusOf(use);
}

}  // namespace

PrefsStatus PrefsStore::Read(std::string_view key, std::string& value) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.Ensure()) return PrefsStatus::Unavailable;
    SqliteFile::Use use(st.file, kGet);
    use.Bind(1, key);
    const SqliteFile::Step step = use.Next();
    st.file.Report("read", use);
    if (step == SqliteFile::Step::Failed) return PrefsStatus::Unavailable;
    if (step == SqliteFile::Step::Done) return PrefsStatus::Absent;
    value.assign(use.TextView(0));  // into the caller's storage: reads in a frame allocate nothing
    return PrefsStatus::Ok;
}

PrefsStatus PrefsStore::Contains(std::string_view key) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.Ensure()) return PrefsStatus::Unavailable;
    SqliteFile::Use use(st.file, kHas);
    use.Bind(1, key);
    const SqliteFile::Step step = use.Next();
    st.file.Report("read", use);
    if (step == SqliteFile::Step::Failed) return PrefsStatus::Unavailable;
    return step == SqliteFile::Step::Row ? PrefsStatus::Ok : PrefsStatus::Absent;
}

PrefsStatus PrefsStore::Write(std::string_view key, std::string_view value) {
    return Run(kSet, key, value, 2);
}

PrefsStatus PrefsStore::Remove(std::string_view key) {
    return Run(kDelete, key, {}, 1);
}

PrefsStatus PrefsStore::ReadAll(std::vector<Entry>& entries) {
    entries.clear();
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.Ensure()) return PrefsStatus::Unavailable;
    SqliteFile::Use use(st.file, kList);
    SqliteFile::Step step;
    while ((step = use.Next()) == SqliteFile::Step::Row)
        entries.push_back({use.Text(0), use.Text(1)});
    st.file.Report("read", use);
    if (step == SqliteFile::Step::Done) return PrefsStatus::Ok;
    entries.clear();  // a partial listing would pass for all
    return PrefsStatus::Unavailable;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
    std::string value;
    if (Read(key, value) != PrefsStatus::Ok) value = defaultValue;
    return value;
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    Write(key, value);
}

bool PrefsStore::HasKey(std::string_view key) {
    return Contains(key) == PrefsStatus::Ok;
}

void PrefsStore::DeleteKey(std::string_view key) {
    Remove(key);
}

void PrefsStore::DeleteAll() {
    Run(kDeleteAll);
}

std::vector<PrefsStore::Entry> PrefsStore::Entries() {
    std::vector<Entry> entries;
    ReadAll(entries);
    return entries;
}

bool PrefsStore::IsReadOnly() {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    return st.Ensure() && st.file.readOnly();
}

bool PrefsStore::IsLocked() {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    return st.file.locked();
}

void PrefsStore::RetryNow() {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    st.file.RetryNow();
}

void PrefsStore::Close() {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    st.file.Close();
}

std::string PrefsStore::Path() {
    return store().file.Path();
}

}  // namespace vorx
