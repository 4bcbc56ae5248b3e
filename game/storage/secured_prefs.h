#pragma once
// SecuredPrefs: typed values in the preference store, with the key name and the value both
// encrypted, so no entry is stored as readable text.
//
// Stored text = Base64 of (salt bytes in clear, then the DES-CBC/PKCS#7 ciphertext of the UTF-8
// plain text). The key is the first 8 bytes of PBKDF2-HMAC-SHA1(password, salt, 5 iterations),
// the IV the first 8 salt bytes. Fixed password, salt and IV make it deterministic: the same key
// name always gives the same stored key, which is what makes lookups possible.
//
// The Get calls report no error: stored text that cannot be decrypted comes back as it is, a
// number that does not parse (or a float that is not finite) gives the caller's default, and so
// does a store that cannot be read. The Read calls say which of these happened, for callers that
// must not build on a value that was not really read. Nothing is ever stored in clear: a write
// whose key or value cannot be encrypted is refused. Numbers are written as culture-neutral
// text. Each call is a store round trip: keep reads out of per-frame code.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/prefs_store.h"

namespace vorx {

class SecuredPrefs {
public:
    /// What a Read call found.
    enum class Found {
        Value,        // the entry exists and reads as the type asked for
        Absent,       // no entry: the caller's default applies
        Damaged,      // an entry that does not decrypt or parse: the default applies
        Unavailable,  // the store could not be read: nothing is known about the entry
    };

    /// Master switch: when false, keys and values are stored as plain text. Entries written with
    /// one setting are not found with the other. Always true in the game.
    static inline bool useSecure = true;

    /// A fresh copy of the salt bytes (the UTF-8 bytes of the "prefs.salt" setting).
    static std::vector<uint8_t> GetIV();
    /// The stored-text form of `strPlain`; `strPlain` itself when it cannot be encrypted.
    static std::string Encrypt(std::string_view strPlain, std::string_view password);
    /// The plain text of a stored text; `strEncript` itself when it cannot be decrypted.
    static std::string Decrypt(std::string_view strEncript, std::string_view password);
    /// The stored text under the encrypted `key`, not decrypted; empty when absent.
    static std::string GetRowString(std::string_view key);

    /// The decrypted value under `key` into `value`; for Damaged the raw stored text (what
    /// GetString gives), for Absent and Unavailable `value` is left untouched.
    static Found ReadString(std::string_view key, std::string& value);
    /// The value under `key` as a 32-bit integer into `value` (untouched unless Value).
    static Found ReadInt(std::string_view key, int& value);
    /// The value under `key` as a 64-bit integer into `value` (untouched unless Value).
    static Found ReadLong(std::string_view key, int64_t& value);
    /// The value under `key` as a finite float into `value` (untouched unless Value).
    static Found ReadFloat(std::string_view key, float& value);

    /// The decrypted value under `key`; empty when absent, the raw stored text when undecryptable.
    static std::string GetString(std::string_view key);
    /// True when the store holds an entry under the encrypted `key`.
    static bool HasKey(std::string_view key);
    /// GetInt(key, 0).
    static int GetInt(std::string_view key);
    /// The value under `key` read as a 32-bit integer; `defaultValue` when it does not parse.
    static int GetInt(std::string_view key, int defaultValue);
    /// The value under `key` read as a 64-bit integer; `defaultValue` when it does not parse.
    static int64_t GetLong(std::string_view key, int64_t defaultValue);
    /// GetFloat(key, 0).
    static float GetFloat(std::string_view key);
    /// The value under `key` read as a float; `defaultValue` when it does not parse or is not
    /// finite (NaN or infinity would poison every comparison with it).
    static float GetFloat(std::string_view key, float defaultValue);

    /// Stores the encrypted `value` under the encrypted `key`, replacing an earlier entry.
    /// Unavailable (and nothing stored) when either cannot be encrypted.
    static PrefsStatus SetString(std::string_view key, std::string_view value);
    /// Stores `value` as plain decimal text ("-42").
    static PrefsStatus SetInt(std::string_view key, int value);
    /// Stores `value` as plain decimal text.
    static PrefsStatus SetLong(std::string_view key, int64_t value);
    /// Stores `value` as general text with 7 significant digits ("33.33334", "1E+07"); a value
    /// that is not finite is refused (Unavailable, nothing stored).
    static PrefsStatus SetFloat(std::string_view key, float value);
    /// Removes the entry under the encrypted `key` (tools; the profile never deletes).
    static void DeleteKey(std::string_view key);

    /// The password: the "prefs.password" setting, by default Global::projectName.
    static std::string Password();
    /// The salt text: the "prefs.salt" setting, by default "QuietHarborMint". A setting shorter
    /// than the cipher's 8-byte IV is refused with one logged line and the default is used.
    static std::string Salt();
    /// The DES key for `password` and `salt`: the first 8 bytes of PBKDF2-HMAC-SHA1, 5 rounds.
    static std::array<uint8_t, 8> DeriveKey(std::string_view password,
                                            std::span<const uint8_t> salt);
};

}  // namespace vorx
