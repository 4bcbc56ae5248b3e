#pragma once
// `vorx prefs`: inspect and change the encrypted profile from the command line.

#include <string>

namespace vorx {

/// dump: the decrypted profile; dump --raw: the stored entries as the store holds them.
int PrefsDump(bool raw);
/// Prints the profile property stored under `key`.
int PrefsGet(const std::string& key);
/// Writes the profile property stored under `key` (parsed as its type).
int PrefsSet(const std::string& key, const std::string& value);

}  // namespace vorx
