// A windowed match played with real X input is recorded, and the recording re-simulates to the
// very same state, second by second: headless, and watched in the window.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "e2e/window_driver.h"
#include "fixtures/run_command.h"

namespace vorx::e2e {
namespace {

using namespace std::chrono_literals;

TEST(WindowE2EReplay, AWindowedMatchReplaysToTheSameHashes) {
    WindowDriver driver;
    StartOptions options;
    options.env = {{"VORX_SETTING_MATCH_SECONDS", "12"}};
    ASSERT_TRUE(driver.Start(options));
    std::vector<std::string> recording;
    ASSERT_TRUE(driver.WaitForLogMatch(std::regex("#Replay: recording (.+)$"), 15, &recording));

    // Menu, PLAY, the countdown, then steering with keys and the stick, and firing.
    auto shown = [&](std::string_view name) {
        for (int i = 0; i < 120; ++i) {
            std::optional<Shot> shot = driver.Screenshot();
            if (!shot) return false;
            if (const Control* c = shot->FindControl(name); c && c->hit) return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    };
    ASSERT_TRUE(shown("PlayButton")) << driver.LogTail();
    ASSERT_TRUE(driver.ClickControl("PlayButton"));
    ASSERT_TRUE(shown("Stick")) << driver.LogTail();
    std::this_thread::sleep_for(3500ms);
    ASSERT_TRUE(driver.KeyDown("w"));
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(driver.KeyUp("w"));
    ASSERT_TRUE(driver.DragControl("Stick", {{0, -60}, {60, -120}, {120, -120}}));
    ASSERT_TRUE(driver.Key("space"));
    ASSERT_TRUE(driver.KeyDown("d"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(driver.KeyUp("d"));
    ASSERT_TRUE(driver.Key("space"));
    // The match runs out; the end screen offers to double the coins.
    ASSERT_TRUE(shown("OfferButton")) << driver.LogTail();
    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(driver.WaitForLog("#Replay: wrote " + recording[1], 5));

    const test::CommandResult verify = test::RunCommand(
        std::string("'") + VORX_BINARY + "' replay '" + recording[1] + "' --headless --verify");
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(verify.out, m,
                                  std::regex(R"(replay verified: (\d+) seconds, (\d+) hashes)")))
        << verify.out << verify.err;
    // The menu, the countdown, the 12 s match and its end, every second hashed.
    EXPECT_GE(std::stol(m[1]), 15);
    EXPECT_EQ(m[1], m[2]);

    // Watched in the window, every frame drawn and paced as recorded, it verifies the same:
    // nothing drawn changes the game. (VORX_FRAMES ends the viewing with the recording.)
    const test::CommandResult watched = test::RunCommand(
        "DISPLAY=" + driver.display() + " VORX_FRAMES=1000000 '" + VORX_BINARY + "' replay '" +
        recording[1] + "' --verify --data-dir '" + driver.dataDir() + "'");
    EXPECT_EQ(watched.code, 0) << watched.out << watched.err;
    EXPECT_NE(watched.out.find(m[0].str()), std::string::npos) << watched.out << watched.err;
}

}  // namespace
}  // namespace vorx::e2e
