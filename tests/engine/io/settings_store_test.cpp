// The device settings store: what is set comes back after a restart, changes in a burst are
// written once, damaged files give the defaults with one warning and are kept aside, values
// outside their range are refused alone, and a write that cannot happen is reported.

#include "engine/io/settings_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "engine/core/debug.h"
#include "fixtures/game_fixture.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a test that cares whether the file exists asks
// fs::exists.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// store opens it. Binary mode keeps "\r\n" as it is.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

int Warnings(const LogCapture& log) {
    int n = 0;
    for (const auto& line : log.lines())
        n += line.level == LogLevel::Warning ? 1 : 0;
    return n;
}

// A long quiet time: nothing is written unless the test flushes.
constexpr double kNever = 3600;

TEST(SettingsStore, ValuesComeBackAfterARestartAndABurstIsWrittenOnce) {
    TempDataDir dir;
    // The default path lies inside the temporary folder, so `dir` has to be created before this
    // call.
    const std::string path = SettingsStore::DefaultPath();
    EXPECT_EQ(path, dir.path() + "/device.json");
    // Declared outside the block so that the values outlive the first store and can be compared
    // with what the second one loads.
    DeviceSettings set;
    {
        // Captures from before the store is built, so warnings given while loading count too.
        LogCapture log;
        SettingsStore store(path, kNever, kNever);
        EXPECT_EQ(SettingsStore::Current(), &store);
        EXPECT_EQ(store.values(), DeviceSettings{}) << "a first start has the defaults";
        EXPECT_FALSE(fs::exists(path)) << "nothing is written before a change";
        // A dragged slider: many values, one write of the last.
        for (int i = 0; i <= 50; ++i)
            store.SetMusicVolume(static_cast<float>(i) / 100.0f);
        store.SetEffectsVolume(0.25f);
        store.SetQualityLevel(1);
        store.SetFullScreen(true);
        store.SetVsync(false);
        store.SetWindowSize({540, 960});
        store.SetWindowPosition({-20, 35});
        set = store.values();
        std::string error;
        ASSERT_TRUE(store.Flush(&error)) << error;
        EXPECT_EQ(store.writeCount(), 1);
        EXPECT_TRUE(store.Flush()) << "nothing pending";
        EXPECT_EQ(store.writeCount(), 1);
        // Setting what is already there changes nothing.
        store.SetQualityLevel(1);
        // The slider loop ended at 50 / 100, which is exactly 0.5f, so this repeats the stored
        // value and must not cause a second write.
        store.SetMusicVolume(0.5f);
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.writeCount(), 1);
        EXPECT_EQ(Warnings(log), 0);
    }
    // The store registers itself as current while it lives and clears that when it is destroyed.
    EXPECT_EQ(SettingsStore::Current(), nullptr);
    EXPECT_EQ(set.musicVolume, 0.5f);
    EXPECT_NE(Read(path).find("\"music_volume\": 0.5"), std::string::npos) << Read(path);

    SettingsStore again(path, kNever, kNever);
    EXPECT_EQ(again.values(), set);
}

TEST(SettingsStore, TheWriterSavesOnItsOwnAfterAQuietMoment) {
    TempDataDir dir;
    SettingsStore store(SettingsStore::DefaultPath(), 0.02, 0.1);
    store.SetEffectsVolume(0.3f);
    // Waits at most 500 times 10 ms, about five seconds, but stops at the first write. A slow
    // machine gets time without slowing the usual run.
    for (int i = 0; i < 500 && store.writeCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(store.writeCount(), 1);
    DeviceSettings read;
    // Reading the file straight after the count rises works only if the store counts a write once
    // the file is in place.
    ASSERT_TRUE(SettingsStore::Parse(Read(store.path()), read));
    // 0.3 has no exact binary form, so equality here shows that the text holds enough digits to
    // restore the same float.
    EXPECT_EQ(read.effectsVolume, 0.3f);
}

TEST(SettingsStore, ADamagedFileGivesTheDefaultsWithOneWarningAndIsKeptAside) {
    // Leading spaces are valid JSON, so apart from its size this would be a good, empty settings
    // object. It is two bytes over the limit, and only the size check can refuse it.
    const std::string tooLarge = std::string(SettingsStore::kMaxFileBytes, ' ') + "{}";
    // The texts fail in different ways: an object cut before its closing brace, valid JSON that is
    // an array and not an object, an empty file, bytes that are not JSON, and a file over the size
    // limit.
    for (const std::string& text : {std::string("{\"music_volume\": 0.4"), std::string("[0.4]"),
                                    std::string(""), std::string("\x89PNG\r\n"), tooLarge}) {
        SCOPED_TRACE(text.substr(0, 20));
        TempDataDir dir;
        const std::string path = SettingsStore::DefaultPath();
        Write(path, text);
        LogCapture log;
        {
            SettingsStore store(path, kNever, kNever);
            EXPECT_EQ(store.values(), DeviceSettings{});
            EXPECT_EQ(Warnings(log), 1);
            EXPECT_EQ(Read(path + ".damaged"), text) << "what was there is kept";
            // The next change writes a good file in its place.
            store.SetQualityLevel(0);
        }
        // No Flush was called and the quiet time is an hour, so the change of quality is saved as
        // the first store is destroyed. Loading the new file must add no warning to the one
        // already counted.
        SettingsStore reopened(path, kNever, kNever);
        EXPECT_EQ(reopened.values().qualityLevel, 0);
        EXPECT_EQ(Warnings(log), 1);
    }
}

TEST(SettingsStore, ValuesOutsideTheirRangeAreRefusedAlone) {
    struct Case {
        const char* json;
        const char* rejected;  // "" when every value is good
    };
    // Range ends are accepted: volumes 0 and 1, quality 2. Types are not converted, so 1 is no
    // boolean and 1.5 no quality level. Width and height stand or fall together, as do x and y,
    // and each pair is reported under one name. 99999999999 and 1e12 do not fit in 32 bits, so the
    // range must be checked before any narrowing. Unknown keys such as "extra" are ignored without
    // being reported.
    const Case cases[] = {
        {R"({"music_volume": 0, "effects_volume": 1, "quality": 2})", ""},
        {R"({"music_volume": 1.5})", "music_volume"},
        {R"({"music_volume": -0.1})", "music_volume"},
        {R"({"effects_volume": "loud"})", "effects_volume"},
        {R"({"quality": 3})", "quality"},
        {R"({"quality": 1.5})", "quality"},
        {R"({"quality": -1})", "quality"},
        {R"({"full_screen": 1})", "full_screen"},
        {R"({"vsync": "yes"})", "vsync"},
        {R"({"window": {"width": 50, "height": 900}})", "window.width/height"},
        {R"({"window": {"width": 720}})", "window.width/height"},
        {R"({"window": {"width": 720, "height": 99999999999}})", "window.width/height"},
        {R"({"window": {"x": 10, "y": 1e12}})", "window.x/y"},
        {R"({"window": [720, 1280]})", "window"},
        {R"({"window": {"width": 720, "height": 1280, "x": -30, "y": 40}, "extra": [1]})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DeviceSettings s;
        std::vector<std::string> rejected;
        // Parse succeeds even when values are refused; false is for text that is unusable as a
        // whole.
        ASSERT_TRUE(SettingsStore::Parse(c.json, s, &rejected));
        if (*c.rejected) {
            ASSERT_EQ(rejected.size(), 1u);
            EXPECT_EQ(rejected[0], c.rejected);
        } else {
            EXPECT_TRUE(rejected.empty());
        }
    }
    // A good value next to a bad one is kept; the bad one keeps its default.
    DeviceSettings s;
    ASSERT_TRUE(SettingsStore::Parse(R"({"music_volume": 7, "quality": 0, "vsync": false})", s));
    EXPECT_FALSE(s.musicVolume);
    EXPECT_EQ(s.qualityLevel, 0);
    EXPECT_FALSE(s.vsync);

    // Loading such a file warns once, naming every refused key.
    TempDataDir dir;
    // Two keys are bad and one is good, so a warning per key would give two lines where one is
    // expected.
    Write(SettingsStore::DefaultPath(), R"({"music_volume": 7, "quality": "high", "vsync": true})");
    LogCapture log;
    SettingsStore store(SettingsStore::DefaultPath(), kNever, kNever);
    ASSERT_EQ(Warnings(log), 1);
    EXPECT_NE(log.lines()[0].text.find("music_volume, quality"), std::string::npos)
        << log.lines()[0].text;
    EXPECT_FALSE(fs::exists(store.path() + ".damaged")) << "a readable file is not damaged";
}

// Setters pull a value to the nearest limit, where Parse refuses it: a volume of 3 becomes 1 and a
// quality of 9 becomes 2. Each window side and coordinate is limited by itself.
TEST(SettingsStore, SettersKeepValuesInRange) {
    TempDataDir dir;
    SettingsStore store(SettingsStore::DefaultPath(), kNever, kNever);
    store.SetMusicVolume(3);
    store.SetEffectsVolume(-1);
    store.SetQualityLevel(9);
    store.SetWindowSize({10, 100000});
    store.SetWindowPosition({-1000000, 1000000});
    const DeviceSettings& v = store.values();
    EXPECT_EQ(v.musicVolume, 1.0f);
    EXPECT_EQ(v.effectsVolume, 0.0f);
    EXPECT_EQ(v.qualityLevel, 2);
    EXPECT_EQ(v.windowSize,
              (WindowSize{SettingsStore::kMinWindowSide, SettingsStore::kMaxWindowSide}));
    EXPECT_EQ(v.windowPosition, (WindowPosition{-SettingsStore::kMaxWindowCoordinate,
                                                SettingsStore::kMaxWindowCoordinate}));
    // Comparisons with NaN are false, so a clamp built on them alone would let it through. The
    // volume stays at the 1.0 set earlier.
    store.SetMusicVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(v.musicVolume, 1.0f) << "NaN is ignored";
    // Whatever the setters let through is read back as good.
    ASSERT_TRUE(store.Flush());
    std::vector<std::string> rejected;
    DeviceSettings read;
    // The limits of the setters and of Parse have to agree: if one side changes alone, a value the
    // store wrote itself would be refused at the next start.
    ASSERT_TRUE(SettingsStore::Parse(Read(store.path()), read, &rejected));
    EXPECT_TRUE(rejected.empty());
    EXPECT_EQ(read, v);
}

TEST(SettingsStore, AWriteThatCannotHappenIsReportedOnceAndRetried) {
    TempDataDir dir;
    // The folder the file would go in is a file.
    const fs::path blocker = fs::path(dir.path()) / "blocked";
    // A plain file cannot hold entries, so neither the folder nor the settings file inside it can
    // be created.
    Write(blocker, "x");
    const std::string path = (blocker / "device.json").string();
    LogCapture log;
    {
        SettingsStore store(path, kNever, kNever);
        store.SetVsync(false);
        std::string error;
        EXPECT_FALSE(store.Flush(&error));
        EXPECT_FALSE(error.empty());
        // The change is still pending after the failed flush, so polling again must not repeat the
        // warning.
        store.Poll();
        store.Poll();
        EXPECT_EQ(Warnings(log), 1) << "reported once";
        EXPECT_EQ(store.values().vsync, false) << "the choice holds for this run";
        // Once the folder can be made, the next flush saves.
        fs::remove(blocker);
        // The failed change was kept, so this flush writes it without the setter being called
        // again, and makes the missing folder first.
        EXPECT_TRUE(store.Flush(&error)) << error;
    }
    // Counted after the store is gone: opening, the retries, the successful save and the
    // destruction together give just the one warning.
    EXPECT_EQ(Warnings(log), 1);
    DeviceSettings read;
    ASSERT_TRUE(SettingsStore::Parse(Read(path), read));
    EXPECT_FALSE(read.vsync);
}

}  // namespace
}  // namespace vorx::test
