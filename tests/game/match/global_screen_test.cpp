// Global's screen size follows the window after start-up (the off-screen indicators read it).

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "game/match/global.h"

namespace vorx {
namespace {

TEST(GlobalStartUp, ScreenSizeFollowsEveryResize) {
    SystemInfo::SetSystemMemorySize(4096);
    Screen::SetSize(720, 1280);
    {
        LogCapture quiet;
        Global::StartUp();
        Global::StartUp();  // a second start-up still leaves one listener
    }
    Screen::SetSize(1280, 720);
    EXPECT_EQ(Global::screenWidth, 1280);
    EXPECT_EQ(Global::screenHeight, 720);
    Screen::SetResolution(900, 1600, false);
    EXPECT_EQ(Global::screenWidth, 900);
    EXPECT_EQ(Global::screenHeight, 1600);
    Screen::SetSize(720, 1280);
    SystemInfo::SetSystemMemorySize(0);
}

}  // namespace
}  // namespace vorx
