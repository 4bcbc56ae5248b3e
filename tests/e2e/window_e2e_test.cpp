// The real game in a real window under Xvfb, driven with X input: the menu comes up, F12 saves
// the picture and the control map, losing the window pauses the application and getting it
// back resumes it, and Ctrl+Q quits cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/window_driver.h"

namespace vorx::e2e {
namespace {

TEST(WindowE2E, MenuScreenshotPauseAndQuit) {
    WindowDriver driver;
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.WaitForLog("#Global: Width: 720, Height: 1280"));
    ASSERT_TRUE(driver.WaitForLog("#Maintainer: "));

    // The picture is the window's own back buffer, portrait, and shows something.
    std::optional<Shot> shot = driver.Screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 720);
    EXPECT_EQ(shot->height, 1280);
    EXPECT_EQ(shot->screenWidth, 720);
    EXPECT_EQ(shot->screenHeight, 1280);
    EXPECT_GT(shot->DistinctColours(0, 0, shot->width, shot->height), 16);
    EXPECT_TRUE(std::filesystem::path(shot->pngPath).is_absolute()) << shot->pngPath;
    EXPECT_EQ(std::filesystem::path(shot->pngPath).filename(), "vorx-0001.png");
    // Every control a press can reach lies on the screen (the closed settings panel waits
    // beside it, out of reach).
    for (const Control& c : shot->controls) {
        SCOPED_TRACE(c.path);
        if (!c.hit) continue;
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.w, shot->screenWidth);
        EXPECT_LE(c.y + c.h, shot->screenHeight);
    }
    // The next picture takes the next number.
    std::optional<Shot> second = driver.Screenshot();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::filesystem::path(second->pngPath).filename(), "vorx-0002.png");

    // F11: full screen takes the whole display (no window manager: the X window keeps its size,
    // so this is checked by the size the game lays out for); F11 again returns.
    ASSERT_TRUE(driver.Key("F11"));
    std::optional<Shot> full = driver.Screenshot();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->screenWidth, 1280);
    EXPECT_EQ(full->screenHeight, 1400);
    ASSERT_TRUE(driver.Key("F11"));
    std::optional<Shot> back = driver.Screenshot();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->screenWidth, 720);
    EXPECT_EQ(back->screenHeight, 1280);

    // Losing the window pauses the application once; getting it back resumes it.
    ASSERT_TRUE(driver.Minimize());
    ASSERT_TRUE(driver.WaitForLog("AppPauseStateChanged: True"));
    ASSERT_TRUE(driver.Restore());
    ASSERT_TRUE(driver.WaitForLog("AppPauseStateChanged: False"));
    EXPECT_EQ(driver.LogCount("AppPauseStateChanged: True"), 1);

    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
}

/// A display number no X server serves on this machine.
std::string DeadDisplay() {
    for (int n = 150;; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock))
            return ":" + std::to_string(n);
    }
}

TEST(WindowE2E, ADeadDisplayIsRefusedWithAHintUnlessOffscreenIsAllowed) {
    // SDL would quietly fall back to its offscreen driver and show nothing.
    const std::string display = DeadDisplay();
    WindowDriver driver;
    int code = -1;
    std::string output;
    ASSERT_TRUE(driver.RunToEnd({}, {{"DISPLAY", display}}, 30, &code, &output));
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("DISPLAY=" + display), std::string::npos) << output;
    EXPECT_NE(output.find("vorx sim"), std::string::npos) << output;

    ASSERT_TRUE(driver.RunToEnd(
        {}, {{"DISPLAY", display}, {"VORX_ALLOW_OFFSCREEN", "1"}, {"VORX_FRAMES", "3"}}, 30, &code,
        &output));
    EXPECT_EQ(code, 0) << output;
}

}  // namespace
}  // namespace vorx::e2e
