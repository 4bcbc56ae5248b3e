// The cross-promotion corner in the real window: with no remote settings the house list is
// applied 8 seconds after start, the house clips are already in the media cache (seeded from
// data/clips on first start), so the panel opens without the network and plays; a click on the
// video starts the promoted game when it is installed, else opens its store page.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/window_driver.h"

namespace vorx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowE2EPromo, HouseClipsPlayAfterTheFallbackAndTheVideoOpensItsGame) {
    // A stand-in for the first promoted game: a program that notes it was started.
    const fs::path root = fs::temp_directory_path() / ("vorx-promo-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path marker = root / "launched";
    const fs::path program = root / "citycrush";
    std::ofstream(program) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);

    WindowDriver driver;
    StartOptions options;
    options.env = {{"VORX_SETTING_DEVICE_APPS", "com.Quenby.CityCrush=" + program.string()}};
    ASSERT_TRUE(driver.Start(options));
    ASSERT_TRUE(driver.WaitForLog("#ManagerRemoteConfig: HardCodeDelayed", 30));
    ASSERT_TRUE(
        driver.WaitForLog("#ManagerRemoteConfig: Remote Config Retrieved. Key rcCrossPromote"));
    EXPECT_FALSE(driver.LogContains("Cross-promotion: fetching"));  // all cached: no download

    // The panel is open and its picture moves: two shots a moment apart differ inside it.
    std::optional<Shot> first = driver.Screenshot();
    ASSERT_TRUE(first);
    const Control* video = first->FindControl("Video");
    ASSERT_TRUE(video) << driver.LogTail();
    EXPECT_TRUE(video->interactable);
    EXPECT_TRUE(video->hit);
    EXPECT_GT(first->DistinctColours(video->x, video->y, video->w, video->h), 8);
    std::this_thread::sleep_for(400ms);
    std::optional<Shot> second = driver.Screenshot();
    ASSERT_TRUE(second);
    int changed = 0;
    for (int y = video->y; y < video->y + video->h; y += 4)
        for (int x = video->x; x < video->x + video->w; x += 4) {
            const Rgba a = first->Pixel(x, y), b = second->Pixel(x, y);
            changed += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_GT(changed, 20) << "the video does not move";

    // The first clip is the first promoted game's; a click starts that game's program.
    ASSERT_TRUE(driver.ClickControl("Video"));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(marker)) << driver.LogTail();
    // The click is counted by all three analytics services (their batches are written within
    // a few seconds).
    std::string events;
    for (int i = 0; i < 40 && events.find("Cross Promote Open") == std::string::npos; ++i) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(driver.RunBeside({"analytics", "tail", "-n", "20"}, 20, &events));
    }
    for (const char* service :
         {"engine  Cross Promote Open", "social  Cross Promote Open", "app     Cross Promote Open"})
        EXPECT_NE(events.find(service), std::string::npos) << service << "\n" << events;

    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace vorx::e2e
