#include "game/storage/secured_prefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "engine/core/debug.h"
#include "engine/core/settings.h"
#include "engine/io/prefs_store.h"
#include "engine/io/temp_data_folder.h"

namespace vorx {
namespace {

constexpr const char* kPassword = "Vorx.io";
constexpr const char* kCoinKey = "UXVpZXRIYXJib3JNaW503UD1NCpJigw=";
constexpr const char* kSaltBase64 = "UXVpZXRIYXJib3JNaW50";  // "QuietHarborMint" in clear

class SecuredPrefsTest : public testing::TempDataFolder {
protected:
    void SetUp() override {
        TempDataFolder::SetUp();
        Settings::Reset();
        SecuredPrefs::useSecure = true;
    }
    void TearDown() override {
        SecuredPrefs::useSecure = true;
        Settings::Reset();
        TempDataFolder::TearDown();
    }

    /// Puts `stored` as the raw stored value of `key` (as a foreign tool or damage would).
    static void PutRaw(std::string_view key, std::string_view stored) {
        PrefsStore::SetString(SecuredPrefs::Encrypt(key, kPassword), stored);
    }
};

TEST_F(SecuredPrefsTest, MatchesTheCrossCheckedVectors) {
    const std::vector<uint8_t> salt = SecuredPrefs::GetIV();
    EXPECT_EQ(std::string(salt.begin(), salt.end()), "QuietHarborMint");
    EXPECT_EQ(SecuredPrefs::Password(), kPassword);

    std::string hex;
    for (uint8_t b : SecuredPrefs::DeriveKey(kPassword, salt)) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    EXPECT_EQ(hex, "0b446527fd881d6a");

    EXPECT_EQ(SecuredPrefs::Encrypt("coin", kPassword), kCoinKey);
    EXPECT_EQ(SecuredPrefs::Decrypt(kCoinKey, kPassword), "coin");

    // 15 salt bytes in clear, then one more block per 8 bytes of text (a full one when it is a
    // multiple of 8).
    const struct {
        const char* plain;
        size_t length;
    } sizes[] = {{"coin", 32}, {"socialUserID", 44}, {"", 32}, {"1234567", 32}, {"12345678", 44}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.plain);
        const std::string stored = SecuredPrefs::Encrypt(c.plain, kPassword);
        EXPECT_EQ(stored.size(), c.length);
        EXPECT_EQ(stored.rfind(kSaltBase64, 0), 0u) << stored;
        EXPECT_EQ(SecuredPrefs::Encrypt(c.plain, kPassword), stored);
        EXPECT_EQ(SecuredPrefs::Decrypt(stored, kPassword), c.plain);
    }
}

TEST_F(SecuredPrefsTest, RoundTripsEveryTypeAndStoresNothingReadable) {
    const std::string name = "Şükrü Ağaç 名前";
    SecuredPrefs::SetString("username", name);
    SecuredPrefs::SetString("socialUserID", "");
    SecuredPrefs::SetInt("mode", -2);
    SecuredPrefs::SetInt("af", std::numeric_limits<int>::min());
    SecuredPrefs::SetLong("coin", -1234567890123LL);
    SecuredPrefs::SetLong("bs", std::numeric_limits<int64_t>::max());
    SecuredPrefs::SetFloat("bshc", 33.333336f);

    EXPECT_EQ(SecuredPrefs::GetString("username"), name);
    EXPECT_TRUE(SecuredPrefs::HasKey("socialUserID"));
    EXPECT_EQ(SecuredPrefs::GetString("socialUserID"), "");
    EXPECT_EQ(SecuredPrefs::GetInt("mode", 1), -2);
    EXPECT_EQ(SecuredPrefs::GetInt("af"), std::numeric_limits<int>::min());
    EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), -1234567890123LL);
    EXPECT_EQ(SecuredPrefs::GetLong("bs", 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(SecuredPrefs::GetFloat("bshc"), 33.33334f);

    for (const PrefsStore::Entry& e : PrefsStore::Entries()) {
        EXPECT_EQ(e.key.rfind(kSaltBase64, 0), 0u) << e.key;
        EXPECT_EQ(e.value.rfind(kSaltBase64, 0), 0u) << e.value;
    }
    EXPECT_EQ(PrefsStore::Entries().size(), 7u);

    // Float text: 7 significant digits, '.' and exponent form at the ends of the range; what
    // is read back is the value of that text.
    const struct {
        float value;
        const char* text;
        float read;
    } floats[] = {{33.333336f, "33.33334", 33.33334f},
                  {-2.5f, "-2.5", -2.5f},
                  {1e7f, "1E+07", 1e7f},
                  {1.5e-5f, "1.5E-05", 1.5e-5f},
                  {-123456789.0f, "-1.234568E+08", -1.234568e8f}};
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        SecuredPrefs::SetFloat("bshc", c.value);
        EXPECT_EQ(SecuredPrefs::Decrypt(SecuredPrefs::GetRowString("bshc"), kPassword), c.text);
        EXPECT_EQ(SecuredPrefs::GetFloat("bshc", 99), c.read);
    }

    SecuredPrefs::DeleteKey("username");
    EXPECT_FALSE(SecuredPrefs::HasKey("username"));
    EXPECT_EQ(PrefsStore::Entries().size(), 6u);
}

TEST_F(SecuredPrefsTest, AbsentKeyReadsAsDefault) {
    EXPECT_EQ(SecuredPrefs::GetRowString("never"), "");
    EXPECT_EQ(SecuredPrefs::GetString("never"), "");
    EXPECT_EQ(SecuredPrefs::GetInt("never"), 0);
    EXPECT_EQ(SecuredPrefs::GetInt("never", 7), 7);
    EXPECT_EQ(SecuredPrefs::GetLong("never", 500), 500);
    EXPECT_EQ(SecuredPrefs::GetFloat("never"), 0.0f);
    EXPECT_EQ(SecuredPrefs::GetFloat("never", 2.5f), 2.5f);
    EXPECT_FALSE(SecuredPrefs::HasKey("never"));
}

TEST_F(SecuredPrefsTest, DamagedEntriesReadRawOrAsDefault) {
    std::string badPadding = SecuredPrefs::Encrypt("12", kPassword);
    badPadding[badPadding.size() - 3] ^= 1;  // flips bits inside the last cipher block
    const std::string wrongPassword = SecuredPrefs::Encrypt("12", "Another.io");

    const struct {
        const char* name;
        std::string stored;
        std::string text;  // what GetString gives
        int asInt;         // GetInt with default 7
        int64_t asLong;    // GetLong with default 500
        float asFloat;     // GetFloat with default 0.5
    } cases[] = {
        {"not Base64", "not base64 !!", "not base64 !!", 7, 500, 0.5f},
        {"empty", "", "", 7, 500, 0.5f},
        {"shorter than the salt", "QUJD", "QUJD", 7, 500, 0.5f},
        {"cipher not whole blocks",
         "UXVpZXRIYXJib3JNaW50QUJDREVGRw==", "UXVpZXRIYXJib3JNaW50QUJDREVGRw==", 7, 500, 0.5f},
        {"padding does not check out", badPadding, badPadding, 7, 500, 0.5f},
        {"other password", wrongPassword, wrongPassword, 7, 500, 0.5f},
        // Not Base64, so the raw text comes back, and it happens to parse.
        {"plain number stored by hand", "42", "42", 42, 42, 42.0f},
        {"not a number", SecuredPrefs::Encrypt("12abc", kPassword), "12abc", 7, 500, 0.5f},
        {"decimal", SecuredPrefs::Encrypt("1.5", kPassword), "1.5", 7, 500, 1.5f},
        {"beyond 32 bits", SecuredPrefs::Encrypt("99999999999", kPassword), "99999999999", 7,
         99999999999LL, 99999999999.0f},
        {"grouped float", SecuredPrefs::Encrypt(" -1,234.5 ", kPassword), " -1,234.5 ", 7, 500,
         -1234.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutRaw("coin", c.stored);
        EXPECT_EQ(SecuredPrefs::GetString("coin"), c.text);
        EXPECT_EQ(SecuredPrefs::GetInt("coin", 7), c.asInt);
        EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), c.asLong);
        EXPECT_EQ(SecuredPrefs::GetFloat("coin", 0.5f), c.asFloat);
    }
}

TEST_F(SecuredPrefsTest, DecryptReadsLenientBase64AndCleansTheText) {
    const std::string coin = kCoinKey;
    const struct {
        const char* name;
        std::string stored;
        std::string plain;
    } cases[] = {
        {"white space anywhere", " UXVpZXRIYXJib3JN\r\naW503UD1\tNCpJigw= \n", "coin"},
        {"unused low bits set", "UXVpZXRIYXJib3JNaW503UD1NCpJigx=", "coin"},
        {"missing padding", coin.substr(0, coin.size() - 1), coin.substr(0, coin.size() - 1)},
        {"padding inside", "UXVp=XRIYXJib3JNaW503UD1NCpJigw=", "UXVp=XRIYXJib3JNaW503UD1NCpJigw="},
        {"three padding characters", coin.substr(0, 29) + "===", coin.substr(0, 29) + "==="},
        {"byte-order mark dropped",
         SecuredPrefs::Encrypt("\xEF\xBB\xBF"
                               "abc",
                               kPassword),
         "abc"},
        {"ill-formed UTF-8 replaced",
         SecuredPrefs::Encrypt("a\xFF"
                               "b\xE2\x82",
                               kPassword),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"surrogate replaced per byte", SecuredPrefs::Encrypt("\xED\xA0\x80", kPassword),
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecuredPrefs::Decrypt(c.stored, kPassword), c.plain);
    }

    // The salt travels with the data: text written under another salt still decrypts, while
    // its key name differs, so the entry itself is not found.
    Settings::Set("prefs.salt", "OtherSaltValue!");
    const std::string foreign = SecuredPrefs::Encrypt("hello", kPassword);
    SecuredPrefs::SetString("coin", "1");
    Settings::Reset();
    EXPECT_EQ(SecuredPrefs::Decrypt(foreign, kPassword), "hello");
    EXPECT_FALSE(SecuredPrefs::HasKey("coin"));
}

TEST_F(SecuredPrefsTest, PlainModeAndOtherSecretsKeepSeparateEntries) {
    SecuredPrefs::SetLong("coin", 900);

    SecuredPrefs::useSecure = false;
    SecuredPrefs::SetString("username", "ada");
    EXPECT_EQ(PrefsStore::GetString("username"), "ada");
    EXPECT_EQ(SecuredPrefs::GetString("username"), "ada");
    EXPECT_FALSE(SecuredPrefs::HasKey("coin"));
    SecuredPrefs::useSecure = true;
    EXPECT_FALSE(SecuredPrefs::HasKey("username"));
    EXPECT_EQ(SecuredPrefs::GetString("username"), "");

    // A build with another password or salt sees its own entries only (and the cached keys
    // must follow the setting).
    Settings::Set("prefs.password", "Another.io");
    EXPECT_FALSE(SecuredPrefs::HasKey("coin"));
    SecuredPrefs::SetLong("coin", 1);
    Settings::Set("prefs.salt", "AnotherSaltText");
    EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), 500);
    Settings::Reset();
    EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), 900);
    Settings::Set("prefs.password", "Another.io");
    EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), 1);

    // Keys cached for one pair must never serve another: a thread that never saw the default
    // secrets (so has nothing cached) must produce the same text.
    Settings::Set("prefs.salt", "AnotherSaltText");
    for (const char* password : {kPassword, "Another.io"}) {
        SCOPED_TRACE(password);
        std::string fresh;
        std::thread([&] { fresh = SecuredPrefs::Encrypt("coin", password); }).join();
        EXPECT_EQ(SecuredPrefs::Encrypt("coin", password), fresh);
        EXPECT_NE(fresh.substr(20), std::string(kCoinKey).substr(20));
    }
}

// A salt too short for the cipher's IV would leave nothing to encrypt with: it is refused with
// one line and the built-in salt serves, so entries stay encrypted and where they were.
TEST_F(SecuredPrefsTest, ShortSaltSettingIsRefusedAndTheBuiltInSaltServes) {
    SecuredPrefs::SetLong("coin", 900);
    LogCapture log;
    Settings::Set("prefs.salt", "short");
    const std::vector<uint8_t> salt = SecuredPrefs::GetIV();
    EXPECT_EQ(std::string(salt.begin(), salt.end()), "QuietHarborMint");
    EXPECT_EQ(SecuredPrefs::Encrypt("coin", kPassword), kCoinKey);
    EXPECT_EQ(SecuredPrefs::GetLong("coin", 500), 900);
    SecuredPrefs::SetString("username", "ada");
    for (const PrefsStore::Entry& e : PrefsStore::Entries())
        EXPECT_EQ(e.key.rfind(kSaltBase64, 0), 0u) << "stored readable: " << e.key;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find("prefs.salt"), std::string::npos) << log.lines()[0].text;
}

// The Read calls tell an entry that is not there from one that is damaged or a store that
// could not be read; a float that is not finite counts as damaged and cannot be written.
TEST_F(SecuredPrefsTest, ReadsTellAbsentDamagedAndUnreadableApart) {
    using Found = SecuredPrefs::Found;
    SecuredPrefs::SetLong("coin", 1234);
    const struct {
        const char* name;
        const char* stored;  // plain text, encrypted before it is stored; null: nothing stored
        Found asLong;
        Found asFloat;
        float floatValue;  // what ReadFloat gives, starting from 0.5
    } cases[] = {
        {"number", "42", Found::Value, Found::Value, 42.0f},
        {"absent", nullptr, Found::Absent, Found::Absent, 0.5f},
        {"not a number", "12abc", Found::Damaged, Found::Damaged, 0.5f},
        {"NaN", "NaN", Found::Damaged, Found::Damaged, 0.5f},
        {"infinity", "Infinity", Found::Damaged, Found::Damaged, 0.5f},
        {"minus infinity", "-Infinity", Found::Damaged, Found::Damaged, 0.5f},
        {"beyond float range", "1E+39", Found::Damaged, Found::Damaged, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecuredPrefs::DeleteKey("bshc");
        if (c.stored) SecuredPrefs::SetString("bshc", c.stored);
        int64_t asLong = 7;
        float asFloat = 0.5f;
        EXPECT_EQ(SecuredPrefs::ReadLong("bshc", asLong), c.asLong);
        EXPECT_EQ(SecuredPrefs::ReadFloat("bshc", asFloat), c.asFloat);
        EXPECT_EQ(asFloat, c.floatValue);
        EXPECT_EQ(SecuredPrefs::GetFloat("bshc", 0.5f), c.floatValue);
    }
    PutRaw("username", "not base64 !!");
    std::string text;
    EXPECT_EQ(SecuredPrefs::ReadString("username", text), Found::Damaged);
    EXPECT_EQ(text, "not base64 !!");

    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(SecuredPrefs::SetFloat("bshc", bad), PrefsStatus::Unavailable);
        EXPECT_EQ(SecuredPrefs::GetFloat("bshc", 0.5f), 0.5f);  // still the damaged entry above
    }

    // A store that cannot be opened: nothing is known, and nothing is written.
    PrefsStore::Close();
    std::filesystem::remove_all(m_data);
    std::filesystem::create_directories(m_data + "/prefs.db");  // a folder in its place
    LogCapture log;
    int64_t coin = 500;
    EXPECT_EQ(SecuredPrefs::ReadLong("coin", coin), Found::Unavailable);
    EXPECT_EQ(coin, 500);
    EXPECT_EQ(SecuredPrefs::ReadString("coin", text), Found::Unavailable);
    EXPECT_EQ(SecuredPrefs::SetLong("coin", 1), PrefsStatus::Unavailable);
}

// Reads reuse their working storage: one read never shows a trace of an earlier one, whatever
// the order of long, short, empty, damaged and absent entries, on any thread.
TEST_F(SecuredPrefsTest, ReadsInTurnShowOnlyTheirOwnEntry) {
    using Found = SecuredPrefs::Found;
    const std::string longText(300, 'w');
    SecuredPrefs::SetString("long", longText);
    SecuredPrefs::SetString("short", "ab");
    SecuredPrefs::SetString("empty", "");
    SecuredPrefs::SetLong("coin", 987654321012345);
    PutRaw("damaged", "UXVpZXRIYXJib3JNaW50AAAA");  // the salt, then less than a block
    const struct {
        const char* key;
        Found found;
        std::string text;  // what ReadString leaves in a string that held "before"
    } cases[] = {
        {"long", Found::Value, longText},
        {"short", Found::Value, "ab"},
        {"damaged", Found::Damaged, "UXVpZXRIYXJib3JNaW50AAAA"},
        {"empty", Found::Value, ""},
        {"absent", Found::Absent, "before"},
        {"coin", Found::Value, "987654321012345"},
    };
    auto readAll = [&](int rounds) {
        bool allRight = true;
        for (int round = 0; round < rounds; ++round)
            for (const auto& c : cases) {
                std::string text = "before";
                allRight =
                    allRight && SecuredPrefs::ReadString(c.key, text) == c.found && text == c.text;
                int64_t coin = 1;
                allRight = allRight && SecuredPrefs::ReadLong("coin", coin) == Found::Value &&
                           coin == 987654321012345;
            }
        return allRight;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string text = "before";
        EXPECT_EQ(SecuredPrefs::ReadString(c.key, text), c.found);
        EXPECT_EQ(text, c.text);
    }
    bool otherRight = false;
    std::thread other([&] { otherRight = readAll(50); });
    const bool mainRight = readAll(50);
    other.join();
    EXPECT_TRUE(mainRight);
    EXPECT_TRUE(otherRight);
}

}  // namespace
}  // namespace vorx
