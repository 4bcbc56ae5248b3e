#include "game/storage/secured_prefs.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "engine/io/prefs_store.h"
#include "game/match/global.h"

namespace vorx {
namespace {

constexpr unsigned kIterations = 5;
constexpr size_t kBlock = DES_BLOCK_SIZE;
constexpr std::string_view kDefaultSalt = "QuietHarborMint";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void DesEncrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

void DesDecrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

// The key derivation is the costly part of a call, and the password and salt almost never
// change, so the expanded cipher of the last few distinct pairs is kept. Per thread, so calls
// from different threads still share nothing.
struct CachedKey {
    std::string password;
    std::vector<uint8_t> salt;
    des_ctx cipher;
    bool weak = false;
    bool used = false;
};

constexpr int kCachedKeys = 4;
thread_local CachedKey t_keys[kCachedKeys];
thread_local int t_nextKey = 0;

// The expanded DES key for the pair, or null for a weak or semi-weak key, which DES refuses.
const des_ctx* CipherFor(std::string_view password, std::span<const uint8_t> salt) {
    for (const CachedKey& k : t_keys)
        if (k.used && k.password == password &&
            std::equal(k.salt.begin(), k.salt.end(), salt.begin(), salt.end()))
            return k.weak ? nullptr : &k.cipher;
    CachedKey& k = t_keys[t_nextKey];
    t_nextKey = (t_nextKey + 1) % kCachedKeys;
    const std::array<uint8_t, 8> key = SecuredPrefs::DeriveKey(password, salt);
    k.password.assign(password);
    k.salt.assign(salt.begin(), salt.end());
    k.weak = des_set_key(&k.cipher, key.data()) == 0;
    k.used = true;
    return k.weak ? nullptr : &k.cipher;
}

// Storage the read and write paths reuse from call to call, per thread: once the buffers have
// grown to the entries' sizes, reading a value in a frame allocates nothing. Each buffer has one
// user at a time: the encrypting and decrypting steps and the read path each keep their own.
struct Scratch {
    std::string password;
    std::string salt;             // the salt text
    std::vector<uint8_t> iv;      // decrypt: the salt with the stored salt bytes over it
    std::vector<uint8_t> buffer;  // encrypt: the salt, then the padded plain text
    std::string clean;            // decrypt: the Base64 text without whitespace
    std::vector<uint8_t> data;    // decrypt: the decoded bytes
    std::vector<uint8_t> plain;   // decrypt: the deciphered bytes
    std::string storedKey;
    std::string storedValue;
    std::string stored;  // read: the stored text of a value
    std::string number;  // read: the text of a number
};

thread_local Scratch t_scratch;

// The short-salt message once per distinct setting, not once per call.
void ReportShortSalt(const std::string& salt) {
    static std::mutex mutex;
    static std::optional<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported == salt) return;
    reported = salt;
    Debug::LogError("Preferences: the prefs.salt setting has " + std::to_string(salt.size()) +
                    " bytes, fewer than the 8 the cipher needs; it is ignored and the built-in "
                    "salt is used.");
}

// SecuredPrefs::Salt into `out`.
void SaltInto(std::string& out) {
    Settings::GetInto("prefs.salt", kDefaultSalt, out);
    if (out.size() >= kBlock) return;
    ReportShortSalt(out);
    out.assign(kDefaultSalt);
}

// SecuredPrefs::Password, in this thread's scratch storage.
const std::string& ScratchPassword() {
    Settings::GetInto("prefs.password", Global::projectName, t_scratch.password);
    return t_scratch.password;
}

// Standard Base64 as lenient platform decoders read it: space, tab, CR and LF are ignored
// anywhere; the rest must be a whole number of 4-character groups with at most two '=' at the
// end; unused low bits of the last symbol are ignored.
bool DecodeBase64(std::string_view text, std::string& clean, std::vector<uint8_t>& out) {
    clean.clear();
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    if (clean.size() % 4 != 0) return false;
    size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=')
        ++pad;
    if (pad > 2) return false;
    for (size_t i = 0; i + pad < clean.size(); ++i)
        if (kAlphabet.find(clean[i]) == std::string_view::npos) return false;
    if (pad > 0) {
        // Nettle insists on zero unused bits: clear them.
        char& last = clean[clean.size() - pad - 1];
        const size_t value = kAlphabet.find(last) & (pad == 2 ? 0x30 : 0x3C);
        last = kAlphabet[value];
    }
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    out.resize(BASE64_DECODE_LENGTH(clean.size()));
    size_t length = out.size();
    if (!base64_decode_update(&ctx, &length, out.data(), clean.size(), clean.data()) ||
        !base64_decode_final(&ctx))
        return false;
    out.resize(length);
    return true;
}

// UTF-8 text of decrypted bytes: each ill-formed sequence (its longest valid prefix, or one
// byte) becomes U+FFFD, so a damaged value never hands invalid UTF-8 to the interface.
void Utf8Text(const uint8_t* p, size_t n, std::string& out) {
    out.clear();
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        int trail;
        uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF) {
            trail = 1;
        } else if (b == 0xE0) {
            trail = 2;
            lo = 0xA0;
        } else if (b == 0xED) {
            trail = 2;
            hi = 0x9F;
        } else if (b >= 0xE1 && b <= 0xEF) {
            trail = 2;
        } else if (b == 0xF0) {
            trail = 3;
            lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            trail = 3;
        } else if (b == 0xF4) {
            trail = 3;
            hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int t = 0; t < trail; ++t, ++j) {
            if (j >= n || p[j] < lo || p[j] > hi) {
                ok = false;
                break;
            }
            lo = 0x80;
            hi = 0xBF;
        }
        if (ok)
            out.append(reinterpret_cast<const char*>(p + i), j - i);
        else
            out += kReplacement;
        i = j;  // on failure j is the offending byte, which starts the next sequence
    }
}

// The stored-text form of `plain` into `out`, or false (`out` untouched) when it cannot be
// encrypted (a salt too short for the IV, a weak DES key).
bool TryEncrypt(std::string_view plain, std::string_view password, std::string& out) {
    if (!SecuredPrefs::useSecure) {
        out.assign(plain);
        return true;
    }
    Scratch& t = t_scratch;
    SaltInto(t.salt);
    const std::span<const uint8_t> salt = Bytes(t.salt);
    if (salt.size() < kBlock) return false;  // no IV (and too short a salt)
    const des_ctx* cipher = CipherFor(password, salt);
    if (!cipher) return false;

    // Salt in clear, then the plain text padded with PKCS#7 (always 1..8 bytes of padding).
    const size_t padded = (plain.size() / kBlock + 1) * kBlock;
    std::vector<uint8_t>& buffer = t.buffer;
    buffer.resize(salt.size() + padded);
    std::copy(salt.begin(), salt.end(), buffer.begin());
    uint8_t* body = buffer.data() + salt.size();
    if (!plain.empty()) std::memcpy(body, plain.data(), plain.size());  // an empty view may be null
    std::memset(body + plain.size(), static_cast<int>(padded - plain.size()),
                padded - plain.size());

    uint8_t iv[kBlock];
    std::memcpy(iv, salt.data(), kBlock);  // cbc_encrypt overwrites its IV
    cbc_encrypt(cipher, DesEncrypt, kBlock, iv, padded, body, body);

    out.resize(BASE64_ENCODE_RAW_LENGTH(buffer.size()));
    base64_encode_raw(out.data(), buffer.size(), buffer.data());
    return true;
}

// The plain text of a stored text into `out`, or false (`out` untouched) when it does not
// decrypt.
bool TryDecrypt(std::string_view stored, std::string_view password, std::string& out) {
    if (!SecuredPrefs::useSecure) {
        out.assign(stored);
        return true;
    }
    Scratch& t = t_scratch;
    std::vector<uint8_t>& data = t.data;
    if (!DecodeBase64(stored, t.clean, data)) return false;

    // The salt is read from the data; a shorter input keeps the built-in salt's tail.
    SaltInto(t.salt);
    std::vector<uint8_t>& salt = t.iv;
    salt.assign(t.salt.begin(), t.salt.end());
    if (salt.size() < kBlock) return false;
    const size_t head = std::min(salt.size(), data.size());
    std::copy_n(data.begin(), head, salt.begin());
    const size_t length = data.size() - head;
    if (length == 0 || length % kBlock != 0) return false;
    const des_ctx* cipher = CipherFor(password, salt);
    if (!cipher) return false;

    uint8_t iv[kBlock];
    std::memcpy(iv, salt.data(), kBlock);
    std::vector<uint8_t>& plain = t.plain;
    plain.resize(length);
    cbc_decrypt(cipher, DesDecrypt, kBlock, iv, length, plain.data(), data.data() + head);

    const uint8_t pad = plain.back();
    if (pad < 1 || pad > kBlock) return false;
    for (size_t i = length - pad; i < length; ++i)
        if (plain[i] != pad) return false;

    size_t start = 0;
    const size_t end = length - pad;
    if (end >= 3 && plain[0] == 0xEF && plain[1] == 0xBB && plain[2] == 0xBF) start = 3;
    Utf8Text(plain.data() + start, end - start, out);
    return true;
}

using Found = SecuredPrefs::Found;

// The stored text under the encrypted `key`.
Found ReadStored(std::string_view key, std::string& stored) {
    std::string& storedKey = t_scratch.storedKey;
    if (!TryEncrypt(key, ScratchPassword(), storedKey))
        return Found::Unavailable;  // the entry cannot even be looked up
    switch (PrefsStore::Read(storedKey, stored)) {
        case PrefsStatus::Ok:
            return Found::Value;
        case PrefsStatus::Absent:
            return Found::Absent;
        default:
            return Found::Unavailable;
    }
}

// Reads `key` and parses its text (the raw stored text when it does not decrypt, as GetString
// gives it) with `parse`.
template <class T, class Parse>
Found ReadNumber(std::string_view key, T& value, Parse parse) {
    std::string& text = t_scratch.number;
    const Found found = SecuredPrefs::ReadString(key, text);
    if (found == Found::Absent || found == Found::Unavailable) return found;
    const auto parsed = parse(text);
    if (!parsed) return Found::Damaged;
    value = static_cast<T>(*parsed);
    return Found::Value;
}

}  // namespace

std::string SecuredPrefs::Encrypt(std::string_view strPlain, std::string_view password) {
    std::string text;
    if (!TryEncrypt(strPlain, password, text)) text.assign(strPlain);
    return text;
}

std::string SecuredPrefs::Decrypt(std::string_view strEncript, std::string_view password) {
    std::string text;
    if (!TryDecrypt(strEncript, password, text)) text.assign(strEncript);
    return text;
}

std::vector<uint8_t> SecuredPrefs::GetIV() {
    const std::string salt = Salt();
    const std::span<const uint8_t> bytes = Bytes(salt);
    return {bytes.begin(), bytes.end()};
}

std::array<uint8_t, 8> SecuredPrefs::DeriveKey(std::string_view password,
                                               std::span<const uint8_t> salt) {
    std::array<uint8_t, 8> key{};
    const std::span<const uint8_t> pw = Bytes(password);
    pbkdf2_hmac_sha1(pw.size(), pw.data(), kIterations, salt.size(), salt.data(), key.size(),
                     key.data());
    return key;
}

std::string SecuredPrefs::GetRowString(std::string_view key) {
    std::string stored;
    ReadStored(key, stored);
    return stored;
}

Found SecuredPrefs::ReadString(std::string_view key, std::string& value) {
    // Decrypted straight into the caller's string, through this thread's scratch storage.
    std::string& stored = t_scratch.stored;
    const Found found = ReadStored(key, stored);
    if (found != Found::Value) return found;
    if (TryDecrypt(stored, ScratchPassword(), value)) return Found::Value;
    value.assign(stored);
    return Found::Damaged;
}

Found SecuredPrefs::ReadInt(std::string_view key, int& value) {
    return ReadNumber(key, value, [](std::string_view t) { return fmt::ParseInt(t); });
}

Found SecuredPrefs::ReadLong(std::string_view key, int64_t& value) {
    return ReadNumber(key, value, [](std::string_view t) { return fmt::ParseInt64(t); });
}

Found SecuredPrefs::ReadFloat(std::string_view key, float& value) {
    return ReadNumber(key, value, [](std::string_view t) {
        std::optional<float> v = fmt::ParseFloat(t);
        return v && std::isfinite(*v) ? v : std::nullopt;
    });
}

std::string SecuredPrefs::GetString(std::string_view key) {
    std::string value;
    ReadString(key, value);
    return value;
}

bool SecuredPrefs::HasKey(std::string_view key) {
    std::string& storedKey = t_scratch.storedKey;
    return TryEncrypt(key, ScratchPassword(), storedKey) && PrefsStore::HasKey(storedKey);
}

int SecuredPrefs::GetInt(std::string_view key) {
    return GetInt(key, 0);
}

int SecuredPrefs::GetInt(std::string_view key, int defaultValue) {
    int value = defaultValue;
    ReadInt(key, value);
    return value;
}

int64_t SecuredPrefs::GetLong(std::string_view key, int64_t defaultValue) {
    int64_t value = defaultValue;
    ReadLong(key, value);
    return value;
}

float SecuredPrefs::GetFloat(std::string_view key) {
    return GetFloat(key, 0);
}

float SecuredPrefs::GetFloat(std::string_view key, float defaultValue) {
    float value = defaultValue;
    ReadFloat(key, value);
    return value;
}

PrefsStatus SecuredPrefs::SetString(std::string_view key, std::string_view value) {
    const std::string& password = ScratchPassword();
    std::string& storedKey = t_scratch.storedKey;
    std::string& storedValue = t_scratch.storedValue;
    const bool keyOk = TryEncrypt(key, password, storedKey);
    const bool valueOk = TryEncrypt(value, password, storedValue);
    if (!keyOk || !valueOk) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            Debug::LogError(
                "Preferences: the configured password and salt give a key the cipher "
                "refuses; nothing is stored rather than stored readable.");
        return PrefsStatus::Unavailable;
    }
    return PrefsStore::Write(storedKey, storedValue);
}

PrefsStatus SecuredPrefs::SetInt(std::string_view key, int value) {
    return SetString(key, fmt::Int(value));
}

PrefsStatus SecuredPrefs::SetLong(std::string_view key, int64_t value) {
    return SetString(key, fmt::Int(value));
}

PrefsStatus SecuredPrefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) return PrefsStatus::Unavailable;
    return SetString(key, fmt::Float(value));
}

void SecuredPrefs::DeleteKey(std::string_view key) {
    std::string& storedKey = t_scratch.storedKey;
    if (TryEncrypt(key, ScratchPassword(), storedKey)) PrefsStore::DeleteKey(storedKey);
}

std::string SecuredPrefs::Password() {
    return Settings::Get("prefs.password", Global::projectName);
}

std::string SecuredPrefs::Salt() {
    std::string salt;
    SaltInto(salt);
    return salt;
}

}  // namespace vorx
