#include "engine/io/sqlite_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

// Long enough to ride out another process's single write (the prefs command line tool while the
// game runs), short enough that a file held locked for good does not freeze a menu.
constexpr int kBusyTimeoutMs = 100;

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
    const std::string& folder = Application::persistentDataPath();
    if (m_db) {
        if (folder == m_folder) return true;
        CloseQuietly();
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows up in the open
    const std::string path = folder + "/" + m_config.fileName;
    int rc =
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // The first statement reads the file: a damaged or locked file fails here.
        rc = sqlite3_exec(m_db, m_config.pragmas, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, m_config.schema, nullptr, nullptr, nullptr);
    for (size_t i = 0; rc == SQLITE_OK && i < m_stmts.size(); ++i)
        rc = sqlite3_prepare_v3(m_db, m_config.statements[i], -1, SQLITE_PREPARE_PERSISTENT,
                                &m_stmts[i], nullptr);
    if (rc != SQLITE_OK) {
        Failed("open", rc);
        CloseQuietly();
        return false;
    }
    m_folder = folder;
    return true;
}

void SqliteFile::Close() {
    CloseQuietly();
    m_failing = false;
}

void SqliteFile::CloseQuietly() {
    for (sqlite3_stmt*& s : m_stmts) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
    m_folder.clear();
}

void SqliteFile::Report(const char* action, const Use& use) {
    if (use.code() == SQLITE_ROW || use.code() == SQLITE_DONE)
        Succeeded();
    else
        Failed(action, use.code());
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

void SqliteFile::Succeeded() {
    if (!m_failing) return;
    m_failing = false;
    Debug::Log(std::string(m_config.logName) + ": " + Path() + " can be used again.");
}

// --- Use -------------------------------------------------------------------------------------

SqliteFile::Use::Use(SqliteFile& file, int statement)
    : m_stmt(file.m_stmts[static_cast<size_t>(statement)]) {}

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
    m_code = sqlite3_step(m_stmt);
    if (m_code == SQLITE_ROW) return Step::Row;
    return m_code == SQLITE_DONE ? Step::Done : Step::Failed;
}

std::string SqliteFile::Use::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

int64_t SqliteFile::Use::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

}  // namespace vorx
