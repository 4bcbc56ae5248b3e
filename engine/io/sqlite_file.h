#pragma once
// One small SQLite file in the data folder, with its statements prepared once: what the
// preference store and the local leaderboards both stand on.
//
// The file is opened on first use and again whenever Application::persistentDataPath() changed.
// A file that cannot be used (damaged, locked by another process, unreadable folder) is reported
// once per run of failures, with what the player can do about it; callers then read it as empty
// and drop writes, and every call tries it again, so it recovers once the cause is gone. Not
// thread-safe: a caller used from several threads serialises its calls.
//
//   SqliteFile file(config);                 // nothing opened yet
//   if (!file.Ensure()) return fallback;
//   SqliteFile::Use use(file, kGet);          // statement kGet, reset again when `use` ends
//   use.Bind(1, key);
//   if (use.Next() == SqliteFile::Step::Row) ...
//   file.Report("read", use);                 // success, or one logged line per run of failures

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorx {

class SqliteFile {
public:
    struct Config {
        const char* fileName;                     // in the data folder, e.g. "prefs.db"
        const char* logName;                      // starts every log line, e.g. "Preferences"
        const char* pragmas;                      // run first: the statement that reads the file
        const char* schema;                       // tables, run after the pragmas
        std::span<const char* const> statements;  // prepared once per open, by index
        const char* whileFailing;   // what the failure means, e.g. "... read as empty ..."
        const char* lockedRemedy;   // what to do when another process holds the file
        const char* damagedRemedy;  // what to do when the file is damaged
        bool errorMeansDamaged;     // a plain SQL error (a table laid out otherwise) is damage
    };
    enum class Step { Row, Done, Failed };

    explicit SqliteFile(const Config& config);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    /// Opens the file of the current data folder if needed; false (reported) when unusable.
    bool Ensure();
    /// Closes the file and forgets earlier failures; the next Ensure opens it afresh.
    void Close();
    /// Full path of the file for the current data folder.
    std::string Path() const;

    /// One use of a prepared statement: binds parameters, steps, reads columns, and leaves the
    /// statement reset for the next use when it ends. Only after a successful Ensure.
    class Use {
    public:
        Use(SqliteFile& file, int statement);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        /// Binds text (an empty view binds empty text, never NULL).
        void Bind(int index, std::string_view text);
        void Bind(int index, int64_t value);
        /// Runs the statement to its next row; Failed keeps the error for Report.
        Step Next();
        std::string Text(int column) const;
        int64_t Int(int column) const;
        /// SQLite's code of the last Next.
        int code() const { return m_code; }

    private:
        sqlite3_stmt* m_stmt;
        int m_code = 0;
    };

    /// After a use: logs the failure of `action` ("read", "write") once per run of failures,
    /// or says once that the file works again.
    void Report(const char* action, const Use& use);

private:
    void Failed(const char* action, int code);
    void Succeeded();
    void CloseQuietly();
    const char* Remedy(int code) const;

    Config m_config;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_stmts;  // one per configured statement while open
    std::string m_folder;                // the data folder m_db belongs to
    bool m_failing = false;
};

}  // namespace vorx
