/*
 * Checks where a setting's value comes from: an environment variable or a Settings::Set call beats
 * settings.json, and the file beats the default the caller passes. Settings is static state that
 * reads the file on the first Get after a Reset, so a test resets, puts its sources in place and
 * then reads. The tests also cover files that cannot be used, the reading of text as flags and
 * numbers, and the JSON parser on its own.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/settings_file.h"
#include "engine/io/temp_data_folder.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder and an empty Settings. Reset runs on both sides of a test
// because the static values would otherwise leak into whichever test comes next.
class SettingsTest : public testing::TempDataFolder {
protected:
    void SetUp() override {
        TempDataFolder::SetUp();
        // Opening an ofstream does not create missing folders, so the data folder must exist
        // before a test writes its file.
        fs::create_directories(m_data);
        m_file = m_data + "/settings.json";
        Settings::Reset();
    }
    void TearDown() override {
        Settings::Reset();
        // The environment belongs to the process and Reset does not clear it. Doing it here also
        // covers a test that ends early on a failed ASSERT.
        unsetenv("VORX_SETTING_TEST_ENV");
        TempDataFolder::TearDown();
    }

    std::string m_file;
};

TEST_F(SettingsTest, APlainFileIsReadWholeAndLaterSourcesWin) {
    std::ofstream(m_file) << R"({"test.file": "from file", "test.number": 2, "test.env": "file",)"
                             R"( "test.code": "file"})";
    // The variable name is the key in upper case with the dot turned into an underscore, behind a
    // prefix: test.env becomes VORX_SETTING_TEST_ENV.
    setenv("VORX_SETTING_TEST_ENV", "env", 1);
    Settings::Set("test.code", "code");
    LogCapture log;
    EXPECT_EQ(Settings::Get("test.file", "default"), "from file");
    EXPECT_EQ(Settings::Get("test.number", "default"), "default");  // only strings count
    EXPECT_EQ(Settings::Get("test.env", "default"), "env");
    EXPECT_EQ(Settings::Get("test.code", "default"), "code");
    // The numeric member was passed over without a warning; it does not make the file unusable.
    EXPECT_TRUE(log.lines().empty());

    // A file of exactly the size limit is still read.
    Settings::Reset();
    const std::string head = R"({"test.file": ")";
    const std::string tail = R"("})";
    // The limit is 1 << 20 = 1048576 bytes. Head and tail take 15 and 2, which leaves 1048559 for
    // the value, and all of them must come back.
    std::ofstream(m_file) << head << std::string((1u << 20) - head.size() - tail.size(), 'x')
                          << tail;
    EXPECT_EQ(Settings::Get("test.file", "default").size(), (1u << 20) - head.size() - tail.size());
}

// Whatever keeps the file from being used is one warning, and every value keeps its default:
// the game starts as if the file were not there.
TEST_F(SettingsTest, AFileThatCannotBeUsedIsOneWarningAndTheDefaults) {
    // Each `make` leaves something unusable at the path, and `reason` is the piece of text its
    // warning must contain. The lambdas capture nothing, which lets them convert to plain function
    // pointers. Opening a pipe that has no writer blocks, so the type has to be checked before the
    // open or the pipe case would hang.
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    } cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, "not a plain file"},
        {"a named pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "not a plain file"},
        {"over the size limit",
         [](const std::string& p) {
             std::ofstream(p) << R"({"test.file": "x"})";
             // The content is a valid object, so the size of 300 MiB is the one thing wrong with
             // it.
             fs::resize_file(p, 300u << 20);  // sparse: costs no disk, and must cost no memory
         },
         "larger than"},
        {"not JSON", [](const std::string& p) { std::ofstream(p) << R"({"test.file": )"; },
         "not a JSON object"},
        {"not an object", [](const std::string& p) { std::ofstream(p) << R"(["test.file"])"; },
         "not a JSON object"},
        {"unreadable",
         [](const std::string& p) {
             std::ofstream(p) << R"({"test.file": "x"})";
             fs::permissions(p, fs::perms::none);
         },
         "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason == std::string("cannot open") && geteuid() == 0) continue;  // root reads it
        // `make` needs a free path: mkfifo, for one, fails if something already exists there.
        fs::remove_all(m_file);
        c.make(m_file);
        // Forgets the outcome of the previous case, so the reads below look at the new file.
        Settings::Reset();
        LogCapture log;
        EXPECT_EQ(Settings::Get("test.file", "default"), "default");
        EXPECT_EQ(Settings::GetInt("test.number", 7), 7);
        // Two reads but one warning: the failure is remembered and not reported again. ASSERT,
        // because the next lines index the first entry.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
        EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos) << log.lines()[0].text;
        EXPECT_NE(log.lines()[0].text.find(m_file), std::string::npos) << log.lines()[0].text;
        fs::remove_all(m_file);
    }
}

// Flags and numbers read the same from every source, however the key is spelled in the
// environment (a long key's variable name does not fit the usual buffer), and a later Set is
// seen by the very next read.
TEST_F(SettingsTest, FlagsAndNumbersReadAlikeFromEverySource) {
    const std::string longKey = "test." + std::string(200, 'k');
    const std::string longEnv = "VORX_SETTING_TEST_" + std::string(200, 'K');
    // Flag words match in any letter case but must match whole, so a trailing space or an extra
    // letter gives the fallback.
    const struct {
        const char* text;
        int asBool;  // GetBool: 1, 0, or -1 for the fallback
        int asInt;   // GetInt with fallback 7
    } cases[] = {
        {"1", 1, 1},  {"TRUE", 1, 7},   {"Yes", 1, 7}, {"0", 0, 0},      {"fAlSe", 0, 7},
        {"NO", 0, 7}, {"-12", -1, -12}, {"", -1, 7},   {"truee", -1, 7}, {"yes ", -1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 0 is the file, 1 the environment, 2 a Set call. Each round fills one source and clears
        // the others, so the value can come from nowhere else.
        for (int source = 0; source < 3; ++source) {
            Settings::Reset();
            if (source == 0) {
                std::ofstream(m_file) << R"({"test.env": ")" << c.text << R"(", ")" << longKey
                                      << R"(": ")" << c.text << R"("})";
            } else {
                fs::remove_all(m_file);
            }
            if (source == 1) {
                setenv("VORX_SETTING_TEST_ENV", c.text, 1);
                setenv(longEnv.c_str(), c.text, 1);
            }
            if (source == 2) {
                Settings::Set("test.env", c.text);
                Settings::Set(longKey, c.text);
            }
            for (const std::string& key : {std::string("test.env"), longKey}) {
                // Reading with both fallbacks shows whether the text was understood. "NO" gives
                // false twice, so 0; "truee" gives back each fallback, so the two differ and the
                // result is -1.
                const bool t = Settings::GetBool(key, true), f = Settings::GetBool(key, false);
                EXPECT_EQ(t != f ? -1 : int(t), c.asBool) << key.size();
                EXPECT_EQ(Settings::GetInt(key, 7), c.asInt) << key.size();
                // Starts out filled, so the check fails if GetInto appends or leaves old
                // characters behind.
                std::string into(40, 'x');
                Settings::GetInto(key, "default", into);
                EXPECT_EQ(into, c.text);
            }
            // Left set, these would win over the file in the next case.
            unsetenv("VORX_SETTING_TEST_ENV");
            unsetenv(longEnv.c_str());
        }
    }
    Settings::Reset();
    // Here and below the fallback is the opposite of the expected answer, so falling back cannot
    // pass for reading the value.
    Settings::Set("test.code", "yes");
    EXPECT_TRUE(Settings::GetBool("test.code", false));
    Settings::Set("test.code", "no");
    EXPECT_FALSE(Settings::GetBool("test.code", true));
}

TEST(SettingsText, ParsesObjectsOfStringsAndRefusesTheRest) {
    std::map<std::string, std::string, std::less<>> values;
    // The array under "b" is skipped without failing the object, and "a.b" is a plain key, not a
    // path into a nested object.
    EXPECT_TRUE(ParseSettingsJson(R"({"a": "1", "b": [1], "c": "", "a.b": "2"})", values));
    EXPECT_EQ(values, (std::map<std::string, std::string, std::less<>>{
                          {"a", "1"}, {"c", ""}, {"a.b", "2"}}));
    for (const char* bad : {"", "[]", "\"text\"", "{", "{\"a\": \"1\"} {", "nul", "\xEF\xBB"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseSettingsJson(bad, values));
        // `values` still holds three entries when the first bad text is parsed, so this shows that
        // a refused text also clears the map.
        EXPECT_TRUE(values.empty());
    }
}

}  // namespace
}  // namespace vorx
