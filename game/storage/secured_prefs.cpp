#include "game/storage/secured_prefs.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <cstring>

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

// Standard Base64 as lenient platform decoders read it: space, tab, CR and LF are ignored
// anywhere; the rest must be a whole number of 4-character groups with at most two '=' at the
// end; unused low bits of the last symbol are ignored.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    std::string clean;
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
std::string Utf8Text(const uint8_t* p, size_t n) {
    std::string out;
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
    return out;
}

}  // namespace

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

std::string SecuredPrefs::Encrypt(std::string_view strPlain, std::string_view password) {
    if (!useSecure) return std::string(strPlain);
    const std::vector<uint8_t> salt = GetIV();
    if (salt.size() < kBlock) return std::string(strPlain);  // no IV (and too short a salt)
    const des_ctx* cipher = CipherFor(password, salt);
    if (!cipher) return std::string(strPlain);

    // Salt in clear, then the plain text padded with PKCS#7 (always 1..8 bytes of padding).
    const size_t padded = (strPlain.size() / kBlock + 1) * kBlock;
    std::vector<uint8_t> buffer(salt.size() + padded);
    std::copy(salt.begin(), salt.end(), buffer.begin());
    uint8_t* body = buffer.data() + salt.size();
    std::memcpy(body, strPlain.data(), strPlain.size());
    std::memset(body + strPlain.size(), static_cast<int>(padded - strPlain.size()),
                padded - strPlain.size());

    uint8_t iv[kBlock];
    std::memcpy(iv, salt.data(), kBlock);  // cbc_encrypt overwrites its IV
    cbc_encrypt(cipher, DesEncrypt, kBlock, iv, padded, body, body);

    std::string text(BASE64_ENCODE_RAW_LENGTH(buffer.size()), '\0');
    base64_encode_raw(text.data(), buffer.size(), buffer.data());
    return text;
}

std::string SecuredPrefs::Decrypt(std::string_view strEncript, std::string_view password) {
    if (!useSecure) return std::string(strEncript);
    std::vector<uint8_t> data;
    if (!DecodeBase64(strEncript, data)) return std::string(strEncript);

    // The salt is read from the data; a shorter input keeps the built-in salt's tail.
    std::vector<uint8_t> salt = GetIV();
    if (salt.size() < kBlock) return std::string(strEncript);
    const size_t head = std::min(salt.size(), data.size());
    std::copy_n(data.begin(), head, salt.begin());
    const size_t length = data.size() - head;
    if (length == 0 || length % kBlock != 0) return std::string(strEncript);
    const des_ctx* cipher = CipherFor(password, salt);
    if (!cipher) return std::string(strEncript);

    uint8_t iv[kBlock];
    std::memcpy(iv, salt.data(), kBlock);
    std::vector<uint8_t> plain(length);
    cbc_decrypt(cipher, DesDecrypt, kBlock, iv, length, plain.data(), data.data() + head);

    const uint8_t pad = plain.back();
    if (pad < 1 || pad > kBlock) return std::string(strEncript);
    for (size_t i = length - pad; i < length; ++i)
        if (plain[i] != pad) return std::string(strEncript);

    size_t start = 0;
    const size_t end = length - pad;
    if (end >= 3 && plain[0] == 0xEF && plain[1] == 0xBB && plain[2] == 0xBF) start = 3;
    return Utf8Text(plain.data() + start, end - start);
}

std::string SecuredPrefs::GetRowString(std::string_view key) {
    return PrefsStore::GetString(Encrypt(key, Password()));
}

std::string SecuredPrefs::GetString(std::string_view key) {
    return Decrypt(GetRowString(key), Password());
}

bool SecuredPrefs::HasKey(std::string_view key) {
    return PrefsStore::HasKey(Encrypt(key, Password()));
}

int SecuredPrefs::GetInt(std::string_view key) {
    return GetInt(key, 0);
}

int SecuredPrefs::GetInt(std::string_view key, int defaultValue) {
    return fmt::ParseInt(GetString(key)).value_or(defaultValue);
}

int64_t SecuredPrefs::GetLong(std::string_view key, int64_t defaultValue) {
    return fmt::ParseInt64(GetString(key)).value_or(defaultValue);
}

float SecuredPrefs::GetFloat(std::string_view key) {
    return GetFloat(key, 0);
}

float SecuredPrefs::GetFloat(std::string_view key, float defaultValue) {
    return fmt::ParseFloat(GetString(key)).value_or(defaultValue);
}

void SecuredPrefs::SetString(std::string_view key, std::string_view value) {
    const std::string password = Password();
    PrefsStore::SetString(Encrypt(key, password), Encrypt(value, password));
}

void SecuredPrefs::SetInt(std::string_view key, int value) {
    SetString(key, fmt::Int(value));
}

void SecuredPrefs::SetLong(std::string_view key, int64_t value) {
    SetString(key, fmt::Int(value));
}

void SecuredPrefs::SetFloat(std::string_view key, float value) {
    SetString(key, fmt::Float(value));
}

void SecuredPrefs::DeleteKey(std::string_view key) {
    PrefsStore::DeleteKey(Encrypt(key, Password()));
}

std::string SecuredPrefs::Password() {
    return Settings::Get("prefs.password", Global::projectName);
}

std::string SecuredPrefs::Salt() {
    return Settings::Get("prefs.salt", kDefaultSalt);
}

}  // namespace vorx
