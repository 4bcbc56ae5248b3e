#pragma once
// One small SQLite file in the data folder, with its statements prepared once: what the
// preference store and the local leaderboards both stand on.
//
// The file is opened on first use and again whenever Application::persistentDataPath() changed.
// A file that cannot be used (damaged, locked by another process, unreadable folder) is reported
// once per run of failures, with what the player can do about it; callers then read it as empty
// and drop writes, and every call tries it again, so it recovers once the cause is gone.
//
// Two failures are softer than that:
// - Locked by another process: the call waits a bounded time (kBusyTimeoutMs) for the lock, and
//   for a short pause afterwards every call fails at once without touching the file, so a lock
//   held for seconds costs one wait per pause, not one per call.
// - Cannot be written (a read-only folder or file, a full disk, a folder where the write-ahead log
//   cannot be set up): the file is opened for reading only. Reads give what it holds; writing
//   statements fail with SQLITE_READONLY without reaching SQLite. Writing is tried again now and
//   then, so it recovers too. A missing file in such a folder reads as empty.
//
// Not thread-safe: a caller used from several threads serialises its calls.
//
//   SqliteFile file(config);                 // nothing opened yet
//   if (!file.Ensure()) return fallback;
//   SqliteFile::Use use(file, kGet);          // statement kGet, reset again when `use` ends
//   use.Bind(1, key);
//   if (use.Next() == SqliteFile::Step::Row) ...
//   file.Report("read", use);                 // success, or one logged line per run of failures

#include <chrono>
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

    /// Milliseconds one call waits for another process's lock before it fails.
    static constexpr int kBusyTimeoutMs = 100;
    /// After a lock made a call fail, calls fail at once for this long.
    static constexpr std::chrono::milliseconds kLockPause{1000};

    explicit SqliteFile(const Config& config);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    /// Opens the file of the current data folder if needed; false (reported) when unusable, and
    /// false at once during the pause after a lock.
    bool Ensure();
    /// Closes the file and forgets earlier failures and pauses; the next Ensure opens it afresh.
    void Close();
    /// Ends the pause after a lock: the next Ensure tries the file again at once (a caller that
    /// waits for the file on purpose).
    void RetryNow();
    /// Opens the file for reading only from now on (inspecting a file without any chance of
    /// changing it), or again for writing when `force` is false. Closes it when this changes.
    void SetForceReadOnly(bool force);
    /// True while the open file can only be read.
    bool readOnly() const { return m_readOnly; }
    /// True when the last attempt to use the file failed on another process's lock (waiting may
    /// help, unlike for damage or a full disk).
    bool locked() const { return m_locked; }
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
        /// Runs the statement to its next row; Failed keeps the error for Report. A writing
        /// statement on a read-only file fails with SQLITE_READONLY.
        Step Next();
        std::string Text(int column) const;
        /// The text of `column` in place: valid until the next Next or the end of the use.
        std::string_view TextView(int column) const;
        int64_t Int(int column) const;
        /// SQLite's code of the last Next.
        int code() const { return m_code; }

    private:
        sqlite3_stmt* m_stmt;
        bool m_refused;  // writes to a read-only file never reach SQLite
        int m_code = 0;
    };

    /// After a use: logs the failure of `action` ("read", "write") once per run of failures,
    /// or says once that the file works again. A lock starts the pause.
    void Report(const char* action, const Use& use);

private:
    using Clock = std::chrono::steady_clock;

    int Open(const std::string& name, int flags);
    int OpenForWriting(const std::string& path);
    int OpenForReading(const std::string& path);
    int OpenEmpty();
    int Prepare();
    void Failed(const char* action, int code);
    void ReportReadOnly(int code);
    void Succeeded();
    void CloseQuietly();
    const char* Remedy(int code) const;

    Config m_config;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_stmts;  // one per configured statement while open
    std::string m_folder;                // the data folder m_db belongs to
    bool m_failing = false;
    bool m_locked = false;
    bool m_readOnly = false;
    bool m_forceReadOnly = false;
    Clock::time_point m_pauseUntil{};  // calls fail at once before this (after a lock)
    Clock::time_point m_recheckAt{};   // a read-only file is tried for writing again from here
};

}  // namespace vorx
