/*
 * Pins down the log line format, number formatting, the range mapping, the file cache and the
 * device settings chosen at start-up. The cache tests work in a temporary data folder, first
 * following one file through create, replace and delete, then trying names that point elsewhere.
 * The remaining tests set process-wide values such as memory size, screen size and quality level,
 * call the code and read the same values back. Those values outlive a test, so the tests that
 * change them put fixed ones back at the end. A LogCapture has to exist before the call whose
 * lines it checks.
 */
#include "game/storage/util_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "fixtures/game_fixture.h"
#include "game/match/global.h"

namespace vorx::test {
namespace {
namespace fs = std::filesystem;

// Reads in binary so the bytes come back unchanged. A missing file gives an empty string, so
// comparing with "keep" also catches a file that was deleted.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(UtilScript, LogLinesAreTagColonText) {
    LogCapture log;
    UtilScript::Log("Maintainer", "Low Memory Detected");
    UtilScript::LogError("Maintainer", "Low Memory Detected");
    UtilScript::Log("ManagerAds", "VideoWatched");
    // Empty tag and text are not skipped: the line still comes out with its fixed parts, "#: ".
    UtilScript::Log("", "");
    const std::string longText(600, 'x');  // longer than the lines put together on the stack
    UtilScript::Log("Tag", longText);
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(log.lines()[0].text, "#Maintainer: Low Memory Detected");
    EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.lines()[1].text, "#Maintainer: Low Memory Detected");
    EXPECT_EQ(log.lines()[1].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[2].text, "#ManagerAds: VideoWatched");
    EXPECT_EQ(log.lines()[3].text, "#: ");
    EXPECT_EQ(log.lines()[4].text, "#Tag: " + longText);
}

TEST(UtilScript, FormatAsDottedAndRemap) {
    struct Case {
        int64_t v;
        const char* text;
    };
    // 999 and 1000 sit on either side of the first separator, and in -1500 the sign must not count
    // as a digit of a group. INT64_MIN has no positive counterpart in int64_t, so formatting it by
    // negating first would overflow.
    for (const Case& c :
         {Case{1234567, "1.234.567"}, Case{1000, "1.000"}, Case{999, "999"}, Case{500, "500"},
          Case{0, "0"}, Case{-1500, "-1.500"}, Case{INT64_MIN, "-9.223.372.036.854.775.808"}})
        EXPECT_EQ(UtilScript::FormatAsDotted(c.v), c.text) << c.v;
    // 5 is half of 0..10, so the result is 100 + 0.5 * 100 = 150. The last case has a falling
    // target range and an input below the source: 200 + (-0.5) * (-100) = 250.
    EXPECT_FLOAT_EQ(UtilScript::Remap(5, 0, 10, 100, 200), 150);
    EXPECT_FLOAT_EQ(UtilScript::Remap(20, 0, 10, 100, 200), 300);  // no clamping
    EXPECT_FLOAT_EQ(UtilScript::Remap(-5, 0, 10, 200, 100), 250);
}

TEST(UtilScript, MediaCache) {
    TempDataDir dir;
    fs::path folder = fs::path(dir.path()) / "CachedData";
    EXPECT_EQ(UtilScript::CacheFolder(), folder.string());
    // Asking for the path must not create the folder; the first write does that.
    EXPECT_FALSE(fs::exists(folder));

    UtilScript::CacheCreate("a1.mp4", Bytes("first"));  // creates the missing folder
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(UtilScript::IsCached("a1.mp4"));
    EXPECT_FALSE(UtilScript::IsCached("a2.mp4"));
    // An empty name joined to the folder gives the folder itself, which exists by now, so a bare
    // existence test would wrongly answer true.
    EXPECT_FALSE(UtilScript::IsCached(""));  // even with files present
    // The second content is shorter on purpose: writing over the old bytes without truncating
    // would leave "2ndst".
    UtilScript::CacheCreate("a1.mp4", Bytes("2nd"));
    EXPECT_EQ(ReadFile(folder / "a1.mp4"), "2nd");
    UtilScript::CacheCreate("", Bytes("x"));
    // Still a single entry, so the write with an empty name left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    UtilScript::CacheDelete("a1.mp4");
    EXPECT_FALSE(UtilScript::IsCached("a1.mp4"));
    UtilScript::CacheDelete("a1.mp4");  // already gone: nothing happens
    UtilScript::CacheDelete("");
}

TEST(UtilScript, MediaCacheRefusesNamesThatLeaveTheFolder) {
    TempDataDir dir;
    fs::path root = dir.path();
    fs::path folder = root / "CachedData";
    // The folder and the files exist beforehand, so a refusal below cannot be explained by a
    // missing target. The braces around each stream close it, and so flush it, before the file is
    // read.
    fs::create_directories(folder / "sub");
    { std::ofstream(root / "victim.txt") << "keep"; }
    { std::ofstream(folder / "sub" / "inner.mp4") << "keep"; }

    // The explicit length keeps the characters after the null; without it the string would end at
    // "a", an ordinary name.
    const std::string nul("a\0b.mp4", 7);
    // Joining an absolute path to a folder with fs::path discards the folder, so "/tmp/abs.mp4"
    // needs refusing as much as "..". The backslash form separates folders only on Windows but is
    // refused everywhere.
    for (const std::string& name :
         {std::string("../victim.txt"), std::string("..\\victim.txt"), std::string("sub/inner.mp4"),
          std::string(".."), std::string("."), std::string("../escape.mp4"),
          std::string("/tmp/abs.mp4"), nul}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UtilScript::IsSafeCacheName(name));
        UtilScript::CacheCreate(name, Bytes("evil"));
        // The victim and inner files do exist, so false here means the name was refused, not that
        // nothing was found.
        EXPECT_FALSE(UtilScript::IsCached(name));
        UtilScript::CacheDelete(name);
    }
    EXPECT_EQ(ReadFile(root / "victim.txt"), "keep");
    EXPECT_EQ(ReadFile(folder / "sub" / "inner.mp4"), "keep");
    EXPECT_FALSE(fs::exists(root / "escape.mp4"));
    EXPECT_FALSE(fs::exists("/tmp/abs.mp4"));
    EXPECT_TRUE(fs::is_directory(folder));
    // Dots and hyphens within a name stay allowed; only "." and ".." as whole names are refused
    // above.
    EXPECT_TRUE(UtilScript::IsSafeCacheName("game.id-7.mp4"));
}

TEST(UtilScript, QualityLevelAndQuit) {
    LogCapture log;
    // Gives the log line a known old level: it must report 2, the level before the change, next to
    // the new 1.
    QualitySettings::SetQualityLevel(2);
    UtilScript::SetQualityLevel(1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_TRUE(log.Contains("#UtilScript: Current Quality Level: 2, Setting to: 1"));
    UtilScript::ClearRAM();
    EXPECT_TRUE(
        log.Contains("#UtilScript: Clearing RAM. Collecting Garbage, unloading unused assets"));
    // Clearing first makes sure that the request seen below comes from QuitGame; clearing again
    // afterwards keeps it from reaching later tests.
    Application::ClearQuitRequest();
    UtilScript::QuitGame();
    EXPECT_TRUE(Application::quitRequested());
    Application::ClearQuitRequest();
    QualitySettings::SetQualityLevel(2);
}

// The device class decided at start-up, on screens and memory sizes around the limits.
TEST(GlobalStartUp, DeviceClass) {
    struct Case {
        int memoryMb, width, height;
        bool lowMemory, tall;
        int workWidth, workHeight, quality;
    };
    // Pairs of rows bracket each limit: 1256 MB counts as low memory and 1257 does not, while
    // width / height is tall at 0.4699 and not at 0.4701. The low-memory row expects both sides
    // reduced by about the same factor, 1080 to 830 and 2160 to 1661.
    const Case cases[] = {
        {1256, 1080, 2160, true, false, 830, 1661, 1},
        {1257, 1080, 2160, false, false, 1080, 2160, 2},
        {4096, 1000, 2128, false, true, 1000, 2128, 2},   // 0.4699
        {4096, 1000, 2127, false, false, 1000, 2127, 2},  // 0.4701
        {4096, 1080, 2340, false, true, 1080, 2340, 2},
        {4096, 1080, 1920, false, false, 1080, 1920, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.memoryMb) + " MB " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        SystemInfo::SetSystemMemorySize(c.memoryMb);
        // Set anew for each case, since a low-memory start changes the screen size itself.
        Screen::SetSize(c.width, c.height);
        // No case expects level 0, so a matching level afterwards must have been set by StartUp.
        QualitySettings::SetQualityLevel(0);
        LogCapture log;
        Global::StartUp();
        EXPECT_EQ(Global::isLowMemoryDevice, c.lowMemory);
        EXPECT_EQ(Global::isOverYPhone, c.tall);
        EXPECT_EQ(Global::screenWidth, c.workWidth);
        EXPECT_EQ(Global::screenHeight, c.workHeight);
        EXPECT_EQ(Screen::width(), c.workWidth);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.quality);
        EXPECT_EQ(Global::platform, "android");
        EXPECT_TRUE(log.Contains("#UtilScript: Device Memory: " + std::to_string(c.memoryMb)));
        if (c.lowMemory) {
            EXPECT_TRUE(
                log.Contains("#Global: Low Memory Device Detected. New Resolution Setting. Width: "
                             "830, Height: 1661"));
        }
        std::string flags = std::string(", isOverYPhone: ") + (c.tall ? "True" : "False") +
                            ", isLowMemoryDevice: " + (c.lowMemory ? "True" : "False");
        EXPECT_TRUE(log.Contains("#Global: Width: " + std::to_string(c.workWidth) +
                                 ", Height: " + std::to_string(c.workHeight) + flags));
    }
    SystemInfo::SetSystemMemorySize(0);
    Screen::SetSize(720, 1280);
    QualitySettings::SetQualityLevel(2);
}

TEST(GlobalTable, PowerUpsAndPayouts) {
    // Level has no duration entry, so calling at() for it would throw; look it up with count or
    // find first.
    EXPECT_EQ(Global::powerUpTimes.count(PowerUpType::Level), 0u);
    EXPECT_EQ(Global::powerUpTimes.at(PowerUpType::AoE), 10);
    EXPECT_EQ(Global::powerUpTimes.at(PowerUpType::Speed), 5);
    EXPECT_EQ(Global::survivalCoins.front(), 1200);
    EXPECT_EQ(Global::survivalCoins.back(), 100);
    for (const std::string& id : Global::adTestDevices()) {
        EXPECT_TRUE(id.size() == 30 || id.size() == 32) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << id;
    }
}

}  // namespace
}  // namespace vorx::test
