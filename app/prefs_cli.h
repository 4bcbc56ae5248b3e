#pragma once
// `vorx prefs`: inspect and change the encrypted profile from the command line.
//
// Exit codes: 0 done; 1 a value could not be read or written (the store is locked, damaged,
// unreadable or read-only, an entry is damaged, or the write was not kept), with a message on
// stderr; 2 a usage error (unknown key, a value not of the property's type).

#include <string>

namespace vorx {

/// dump: the decrypted profile; dump --raw: the stored entries as the store holds them.
int PrefsDump(bool raw);
/// Prints the profile property stored under `key`.
int PrefsGet(const std::string& key);
/// Writes the profile property stored under `key` (parsed as its type).
int PrefsSet(const std::string& key, const std::string& value);

}  // namespace vorx
