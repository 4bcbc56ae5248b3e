#include "engine/io/prefs_store.h"

#include <mutex>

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
    "saved preferences read as empty and changes are not kept until it is fixed",
    "another process holds it locked: close other copies of the game or any tool using the file",
    "the file is damaged: move it aside or delete it to start a fresh profile",
    false,
};

/// The store's one file, and the lock that serialises its callers.
struct Store {
    std::mutex mutex;
    SqliteFile file{kConfig};
};

Store& store() {
    static Store s;
    return s;
}

// Runs a write statement with up to two text parameters; failures are reported, not returned.
void Write(Stmt s, std::string_view a = {}, std::string_view b = {}, int params = 0) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.file.Ensure()) return;
    SqliteFile::Use use(st.file, s);
    if (params > 0) use.Bind(1, a);
    if (params > 1) use.Bind(2, b);
    use.Next();
    st.file.Report("write", use);
}

}  // namespace

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.file.Ensure()) return std::string(defaultValue);
    SqliteFile::Use use(st.file, kGet);
    use.Bind(1, key);
    const bool found = use.Next() == SqliteFile::Step::Row;
    st.file.Report("read", use);
    return found ? use.Text(0) : std::string(defaultValue);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    Write(kSet, key, value, 2);
}

bool PrefsStore::HasKey(std::string_view key) {
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.file.Ensure()) return false;
    SqliteFile::Use use(st.file, kHas);
    use.Bind(1, key);
    const bool found = use.Next() == SqliteFile::Step::Row;
    st.file.Report("read", use);
    return found;
}

void PrefsStore::DeleteKey(std::string_view key) {
    Write(kDelete, key, {}, 1);
}

void PrefsStore::DeleteAll() {
    Write(kDeleteAll);
}

std::vector<PrefsStore::Entry> PrefsStore::Entries() {
    std::vector<Entry> entries;
    Store& st = store();
    std::lock_guard lock(st.mutex);
    if (!st.file.Ensure()) return entries;
    SqliteFile::Use use(st.file, kList);
    SqliteFile::Step step;
    while ((step = use.Next()) == SqliteFile::Step::Row)
        entries.push_back({use.Text(0), use.Text(1)});
    st.file.Report("read", use);
    if (step == SqliteFile::Step::Failed) entries.clear();  // a partial listing would pass for all
    return entries;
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
