#pragma once
// The preference store: string keys to string values in "prefs.db" in the data folder.
//
// Every write is its own committed transaction, so a crash or a kill of the process never loses
// a write that returned. A store that cannot be used (damaged file, locked by another process,
// unreadable folder) logs one error line saying what to do, reads as empty and ignores writes;
// it is tried again on every call, so it recovers once the cause is gone. Not for per-frame
// code: each call is a database round trip. Calls from several threads are serialised.

#include <string>
#include <string_view>
#include <vector>

namespace vorx {

class PrefsStore {
public:
    struct Entry {
        std::string key;
        std::string value;
    };

    /// The value stored under `key`, or `defaultValue` when absent or the store is unusable.
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    /// Stores `value` under `key` (replacing an earlier value in place) and commits at once.
    static void SetString(std::string_view key, std::string_view value);
    /// True when an entry exists under `key`.
    static bool HasKey(std::string_view key);
    /// Removes the entry under `key`, if any.
    static void DeleteKey(std::string_view key);
    /// Removes every entry.
    static void DeleteAll();
    /// Does nothing: every write is already committed when it returns.
    static void Save() {}
    /// Every stored entry, oldest key first (a replaced value keeps its key's place).
    static std::vector<Entry> Entries();

    /// Closes the database; the next call opens Application::persistentDataPath() afresh.
    /// Call before fork() when the child uses the store. The store also reopens by itself when
    /// the data folder has changed since it was opened.
    static void Close();
    /// Full path of the database file for the current data folder.
    static std::string Path();
};

}  // namespace vorx
