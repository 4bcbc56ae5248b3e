// The driver's reading of control maps: names with spaces, the screen line, damaged lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/window_driver.h"

namespace vorx::e2e {
namespace {

// Writes small control maps to the test temp folder and has ParseControlMap read them back into a
// Shot. One test checks the fields and the lookup by name of a good map; the other feeds maps with
// a single defect each and expects a plain false. The tests delete their files after parsing.
std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(ControlMapParse, ReadsNumbersFromTheEndSoNamesMayHoldSpaces) {
    const std::string path = WriteFile("parse_ok.controls.txt",
                                       "# screen 720 1280\n"
                                       "# path x y w h interactable hit\n"
                                       "Canvas/Menu/Play Button 140 850 440 130 1 0\n"
                                       "Stick 0 900 300 380 0 1\n");
    Shot shot;
    ASSERT_TRUE(ParseControlMap(path, shot));
    EXPECT_EQ(shot.screenWidth, 720);
    EXPECT_EQ(shot.screenHeight, 1280);
    ASSERT_EQ(shot.controls.size(), 2u);
    // The lookup goes by the last part of the path, spaces included; "Menu" below finds nothing
    // because it is only a parent in a path.
    const Control* play = shot.FindControl("Play Button");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->path, "Canvas/Menu/Play Button");
    // The centre is the corner plus half the size: 140 + 440 / 2 = 360 and 850 + 130 / 2 = 915.
    EXPECT_EQ(play->centreX(), 360);
    EXPECT_EQ(play->centreY(), 915);
    EXPECT_TRUE(play->interactable);
    EXPECT_FALSE(play->hit);
    ASSERT_NE(shot.FindControl("Stick"), nullptr);
    EXPECT_FALSE(shot.FindControl("Stick")->interactable);
    EXPECT_EQ(shot.FindControl("Menu"), nullptr);
    std::remove(path.c_str());
}

TEST(ControlMapParse, RejectsDamagedMaps) {
    const char* damaged[] = {
        "# screen 720 1280\nPlayButton 1 2 3 4 1\n",         // a number short
        "# screen 720 1280\nPlayButton 1 2 x 4 1 1\n",       // not a number
        "# screen 720 1280\n1 2 3 4 1 1\n",                  // no path
        "# path x y w h interactable hit\nA 1 2 3 4 1 1\n",  // no screen line
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        const std::string path = WriteFile("parse_bad.controls.txt", text);
        // A new Shot for each text, so nothing parsed from one map can carry over to the next.
        Shot shot;
        EXPECT_FALSE(ParseControlMap(path, shot));
        std::remove(path.c_str());
    }
    Shot shot;
    // The folder does not exist either, so the file cannot be opened; that must give false like a
    // damaged map.
    EXPECT_FALSE(ParseControlMap(::testing::TempDir() + "no/such.controls.txt", shot));
}

}  // namespace
}  // namespace vorx::e2e
