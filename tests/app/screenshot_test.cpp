// Renders the three screenshots with no display at all and checks they show a game: not blank,
// not uniform, and the HUD's clock and scoreboard hold drawn text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/renderer.h"

namespace vorx {
namespace {

struct Area {
    int x0, y0, x1, y1;  // pixels, top-left origin
};

struct Stats {
    double stddev = 0;
    double bright = 0;  // share of near-white pixels (white glyphs)
};

Stats Measure(const std::vector<uint8_t>& rgba, int width, Area a) {
    double sum = 0, sq = 0, bright = 0, n = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += l;
            sq += l * l;
            if (p[0] > 225 && p[1] > 225 && p[2] > 225) ++bright;
            ++n;
        }
    const double mean = sum / n;
    return {std::sqrt(std::max(sq / n - mean * mean, 0.0)), bright / n};
}

std::string Shoot(const std::string& at, const std::string& extra = "") {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("vorx_shot_" + at + ".png")).string();
    const std::string data = (std::filesystem::temp_directory_path() / "vorx_shot_data").string();
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY EGL_PLATFORM=surfaceless '" +
                            std::string(VORX_BINARY) + "' --data-dir '" + data +
                            "' screenshot --out '" + out + "' --at " + at + " " + extra +
                            " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
}

TEST(Screenshot, RendersMenuMatchAndEndWithoutADisplay) {
    // The HUD's clock (top centre) and scoreboard (top left) on a 720 x 1280 canvas.
    const Area clock{300, 30, 500, 95};
    const Area board{14, 22, 246, 158};
    for (const char* at : {"menu", "match", "end"}) {
        const std::string path = Shoot(at, std::string(at) == "match" ? "--seconds 8" : "");
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(ReadPng(path, w, h, rgba)) << at;
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 1280);
        const Stats whole = Measure(rgba, w, {0, 0, w, h});
        EXPECT_GT(whole.stddev, 20) << at << ": the image is blank or uniform";
        if (std::string(at) != "match") continue;
        const Stats c = Measure(rgba, w, clock), b = Measure(rgba, w, board);
        // Text: a real share of white glyph pixels over a strongly varying area.
        EXPECT_GT(c.bright, 0.04) << "no clock text";
        EXPECT_GT(c.stddev, 40);
        EXPECT_GT(b.bright, 0.01) << "no scoreboard text";
        EXPECT_GT(b.stddev, 30);
    }
}

TEST(Screenshot, RejectsAnUnknownMoment) {
    const std::string cmd = "env -u DISPLAY '" + std::string(VORX_BINARY) +
                            "' screenshot --out /tmp/vorx_bad.png --at lunch > /dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

TEST(Window, PlaysAFewFramesUnderAVirtualDisplay) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    const std::string data = (std::filesystem::temp_directory_path() / "vorx_window_data").string();
    const std::string cmd = "VORX_FRAMES=90 timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                            std::string(VORX_BINARY) + "' --data-dir '" + data +
                            "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace vorx
