#include "engine/io/sqlite_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

// How often a file that could only be opened for reading is tried for writing again.
constexpr std::chrono::milliseconds kReadOnlyRecheck{1000};

bool IsLock(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

bool IsDamage(int code) {
    return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

// Failures to open for writing that may still leave the file readable: a read-only folder or
// file, a full disk, a folder where the write-ahead log's files cannot be created.
bool MayStillRead(int code) {
    switch (code & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return true;
        default:
            return false;
    }
}

// A "file:" URI for `path` with `query`, every byte outside the unreserved set escaped.
std::string FileUri(const std::string& path, const char* query) {
    // An absolute path gets an empty authority, so a path starting with "//" stays a path.
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

// True when no committed change waits in the write-ahead log, so the main file alone is the
// whole content and may be read without the log's shared-memory file.
bool LogIsEmpty(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path + "-wal", ec);
    return ec || size == 0;
}

}  // namespace

SqliteFile::SqliteFile(const Config& config)
    : m_config(config), m_stmts(config.statements.size(), nullptr) {}

SqliteFile::~SqliteFile() {
    CloseQuietly();
}

std::string SqliteFile::Path() const {
    return Application::persistentDataPath() + "/" + m_config.fileName;
}

bool SqliteFile::Ensure() {
    const Clock::time_point now = Clock::now();
    if (now < m_pauseUntil) return false;  // another process held it a moment ago
    const std::string& folder = Application::persistentDataPath();
    if (m_db) {
        const bool recheck = m_readOnly && !m_forceReadOnly && now >= m_recheckAt;
        if (folder == m_folder && !recheck) return true;
        CloseQuietly();
    }
    const std::string path = folder + "/" + m_config.fileName;

    // For writing first; a write-protected file opens too, but for reading only.
    int writeCode = SQLITE_READONLY;
    if (!m_forceReadOnly) {
        std::error_code ec;
        fs::create_directories(folder, ec);  // a failure shows up in the open
        writeCode = OpenForWriting(path);
        if (writeCode == SQLITE_OK && !sqlite3_db_readonly(m_db, "main")) {
            m_folder = folder;
            m_locked = false;
            return true;
        }
        if (writeCode == SQLITE_OK) writeCode = SQLITE_READONLY;
        CloseQuietly();
        if (IsLock(writeCode) || !MayStillRead(writeCode)) {
            Failed("open", writeCode);
            if (IsLock(writeCode)) m_pauseUntil = now + kLockPause;
            return false;
        }
    }

    // Then for reading only: the player still sees the real profile.
    const int readCode = OpenForReading(path);
    if (readCode != SQLITE_OK) {
        CloseQuietly();
        // A lock or damage is the better explanation; otherwise the reason writing failed.
        Failed("open", IsLock(readCode) || IsDamage(readCode) ? readCode : writeCode);
        if (IsLock(readCode)) m_pauseUntil = now + kLockPause;
        return false;
    }
    m_folder = folder;
    m_locked = false;
    m_readOnly = true;
    m_recheckAt = now + kReadOnlyRecheck;
    ReportReadOnly(writeCode);
    return true;
}

int SqliteFile::Open(const std::string& name, int flags) {
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (m_db) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    return rc;
}

int SqliteFile::OpenForWriting(const std::string& path) {
    int rc = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The first statement reads the file: a damaged or locked file fails here.
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.pragmas, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.schema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = Prepare();
    return rc;
}

int SqliteFile::OpenForReading(const std::string& path) {
    std::error_code ec;
    if (fs::status(path, ec).type() == fs::file_type::not_found) return OpenEmpty();

    // Read-only with the write-ahead log when its files exist or can be made; else, when the log
    // holds nothing, the main file alone as an unchanging file (no lock, no shared memory).
    int rc = Open(FileUri(path, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !IsLock(rc) && !IsDamage(rc) && (rc & 0xff) != SQLITE_READONLY &&
        LogIsEmpty(path)) {
        CloseQuietly();
        rc = Open(FileUri(path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.schema, nullptr, nullptr, nullptr);
    }
    // The schema cannot be made in a read-only file that lacks it: nothing is stored there yet.
    if ((rc & 0xff) == SQLITE_READONLY) {
        CloseQuietly();
        return OpenEmpty();
    }
    if (rc == SQLITE_OK) rc = Prepare();
    return rc;
}

// An empty store in memory, for a file that does not exist where nothing can be written.
int SqliteFile::OpenEmpty() {
    int rc = Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.schema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = Prepare();
    return rc;
}

int SqliteFile::Prepare() {
    int rc = SQLITE_OK;
    for (size_t i = 0; rc == SQLITE_OK && i < m_stmts.size(); ++i)
        rc = sqlite3_prepare_v3(m_db, m_config.statements[i], -1, SQLITE_PREPARE_PERSISTENT,
                                &m_stmts[i], nullptr);
    return rc;
}

void SqliteFile::Close() {
    CloseQuietly();
    m_failing = false;
    m_pauseUntil = {};
}

void SqliteFile::RetryNow() {
    m_pauseUntil = {};
    m_recheckAt = {};
}

void SqliteFile::SetForceReadOnly(bool force) {
    if (force == m_forceReadOnly) return;
    m_forceReadOnly = force;
    CloseQuietly();
}

void SqliteFile::CloseQuietly() {
    for (sqlite3_stmt*& s : m_stmts) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
    m_folder.clear();
    m_readOnly = false;
}

void SqliteFile::Report(const char* action, const Use& use) {
    if (use.code() == SQLITE_ROW || use.code() == SQLITE_DONE) {
        Succeeded();
        return;
    }
    Failed(action, use.code());
    if (IsLock(use.code())) m_pauseUntil = Clock::now() + kLockPause;
}

const char* SqliteFile::Remedy(int code) const {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return m_config.lockedRemedy;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return m_config.damagedRemedy;
        case SQLITE_ERROR:
            if (m_config.errorMeansDamaged) return m_config.damagedRemedy;
            [[fallthrough]];
        default:
            return "check that the data folder exists, is writable and has free space";
    }
}

void SqliteFile::Failed(const char* action, int code) {
    m_locked = IsLock(code);
    if (m_failing) return;
    m_failing = true;
    std::string line = m_config.logName;
    line += ": cannot ";
    line += action;
    line += ' ';
    line += Path();
    line += " (";
    line += m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    line += "); ";
    line += m_config.whileFailing;
    line += ": ";
    line += Remedy(code);
    line += '.';
    Debug::LogError(line);
}

// Read-only counts as a failure until writing works again, so that is what "can be used again"
// announces; reads that succeed meanwhile do not.
void SqliteFile::ReportReadOnly(int code) {
    if (m_failing) return;
    m_failing = true;
    std::string line = m_config.logName;
    line += ": ";
    line += Path();
    line += " is open for reading only (";
    line += m_forceReadOnly ? "as asked" : sqlite3_errstr(code);
    line += "); saved values can be read but changes are not kept";
    if (!m_forceReadOnly) line += ": check that the data folder is writable and has free space";
    line += '.';
    Debug::LogError(line);
}

void SqliteFile::Succeeded() {
    m_locked = false;
    if (!m_failing || m_readOnly) return;
    m_failing = false;
    Debug::Log(std::string(m_config.logName) + ": " + Path() + " can be used again.");
}

// --- Use -------------------------------------------------------------------------------------

SqliteFile::Use::Use(SqliteFile& file, int statement)
    : m_stmt(file.m_stmts[static_cast<size_t>(statement)]),
      m_refused(file.m_readOnly && !sqlite3_stmt_readonly(m_stmt)) {}

SqliteFile::Use::~Use() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteFile::Use::Bind(int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty value is still text.
    sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
}

void SqliteFile::Use::Bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

SqliteFile::Step SqliteFile::Use::Next() {
    m_code = m_refused ? SQLITE_READONLY : sqlite3_step(m_stmt);
    if (m_code == SQLITE_ROW) return Step::Row;
    return m_code == SQLITE_DONE ? Step::Done : Step::Failed;
}

std::string SqliteFile::Use::Text(int column) const {
    return std::string(TextView(column));
}

std::string_view SqliteFile::Use::TextView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
}

int64_t SqliteFile::Use::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

}  // namespace vorx
