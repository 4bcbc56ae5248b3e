#pragma once
// The preference store: string keys to string values in "prefs.db" in the data folder.
//
// Every write is its own committed transaction, so a crash or a kill of the process never loses
// a write that returned. A store that cannot be used (damaged file, locked by another process,
// unreadable folder) logs one error line saying what to do; it is tried again later, so it
// recovers once the cause is gone. A lock costs one bounded wait, after which calls fail at once
// for a short pause. A store that can only be read (read-only folder or file, full disk) gives
// its real values and refuses writes. Not for per-frame code: each call is a database round
// trip. Calls from several threads are serialised.
//
// Read, Write and the other status calls tell "absent" from "could not be read": a value that
// could not be read must never be the base of a write. GetString and friends fold every failure
// into the default, for callers to whom the difference does not matter.
//
// The setting "prefs.read_only" (1/true) opens the store for reading only, whatever the folder
// allows: a way to look at a profile without any chance of changing it.

#include <string>
#include <string_view>
#include <vector>

namespace vorx {

enum class PrefsStatus {
    Ok,           // read: the entry exists (and was read); write: committed
    Absent,       // read: no entry under the key
    Unavailable,  // nothing read or written: locked, damaged, unreadable, or the disk is full
    ReadOnly,     // write refused: the store can only be read just now
};

class PrefsStore {
public:
    struct Entry {
        std::string key;
        std::string value;
    };

    /// Reads the value under `key` into `value` (untouched unless Ok).
    static PrefsStatus Read(std::string_view key, std::string& value);
    /// Ok or Absent for the entry under `key`; Unavailable when the store cannot tell.
    static PrefsStatus Contains(std::string_view key);
    /// Stores `value` under `key` (replacing an earlier value in place) and commits at once.
    static PrefsStatus Write(std::string_view key, std::string_view value);
    /// Removes the entry under `key`, if any.
    static PrefsStatus Remove(std::string_view key);
    /// Every stored entry into `entries`, oldest key first (a replaced value keeps its key's
    /// place); `entries` is left empty unless Ok.
    static PrefsStatus ReadAll(std::vector<Entry>& entries);

    /// The value stored under `key`, or `defaultValue` when absent or the store is unusable.
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    /// Write without the status.
    static void SetString(std::string_view key, std::string_view value);
    /// True when an entry exists under `key` (false when the store cannot tell).
    static bool HasKey(std::string_view key);
    /// Remove without the status.
    static void DeleteKey(std::string_view key);
    /// Removes every entry.
    static void DeleteAll();
    /// Does nothing: every write is already committed when it returns.
    static void Save() {}
    /// ReadAll without the status (empty when the store is unusable).
    static std::vector<Entry> Entries();

    /// True while the store is open for reading only.
    static bool IsReadOnly();
    /// True when the last call failed on another process's lock: waiting may help.
    static bool IsLocked();
    /// Ends the pause after a lock, so the next call tries the file at once (a caller waiting
    /// for the store on purpose, e.g. before the process ends).
    static void RetryNow();
    /// Closes the database; the next call opens Application::persistentDataPath() afresh.
    /// Call before fork() when the child uses the store. The store also reopens by itself when
    /// the data folder has changed since it was opened.
    static void Close();
    /// Full path of the database file for the current data folder.
    static std::string Path();
};

}  // namespace vorx
