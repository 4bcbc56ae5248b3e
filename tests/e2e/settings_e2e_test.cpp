// The device settings in the real window, driven by X input alone: the settings panel's music
// slider, quality and full-screen controls take effect, land in device.json and show in the next
// screenshot; a resized window and every choice are there again after a restart. And the menu
// works from the keyboard: arrows move a visible focus, Enter starts a match.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "e2e/window_driver.h"
#include "engine/io/settings_store.h"

namespace vorx::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WindowE2ESettings : public ::testing::Test {
protected:
    // Takes screenshots until `ready` holds for one (or the time runs out).
    std::optional<Shot> WaitForShot(const std::function<bool(const Shot&)>& ready,
                                    const std::string& what, double timeout = 30) {
        const auto until = Clock::now() + std::chrono::duration<double>(timeout);
        while (Clock::now() < until) {
            std::optional<Shot> shot = driver.Screenshot();
            if (!shot) return std::nullopt;
            if (ready(*shot)) return shot;
            std::this_thread::sleep_for(250ms);
        }
        ADD_FAILURE() << what << " never happened\n" << driver.LogTail();
        return std::nullopt;
    }
    // Until control `name` can be pressed.
    std::optional<Shot> WaitForControl(const std::string& name) {
        return WaitForShot(
            [&](const Shot& s) {
                const Control* c = s.FindControl(name);
                return c && c->hit && c->interactable;
            },
            name + " showing");
    }
    void Press(const std::string& name) {
        ASSERT_TRUE(WaitForControl(name)) << name;
        ASSERT_TRUE(driver.ClickControl(name)) << name;
        std::this_thread::sleep_for(150ms);
    }

    // device.json as the game last saved it, once `ready` holds for it (writes are debounced).
    std::optional<DeviceSettings> WaitForFile(
        const std::function<bool(const DeviceSettings&)>& ready, const std::string& what) {
        const std::string path = driver.dataDir() + "/device.json";
        DeviceSettings s;
        for (const auto until = Clock::now() + 10s; Clock::now() < until;
             std::this_thread::sleep_for(100ms)) {
            std::ifstream in(path, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            if (SettingsStore::Parse(text, s) && ready(s)) return s;
        }
        ADD_FAILURE() << "device.json never showed " << what;
        return std::nullopt;
    }

    WindowDriver driver;
};

bool IsWhite(Rgba p) {
    return p.r > 225 && p.g > 225 && p.b > 225;
}

// Where the music slider's handle is drawn for `value`, in window pixels.
std::pair<int, int> HandleAt(const Control& slider, double value) {
    return {slider.x + static_cast<int>(value * slider.w + 0.5), slider.centreY()};
}

TEST_F(WindowE2ESettings, PanelChoicesTakeEffectAndAreKeptAcrossARestart) {
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.WaitForLog("#Global: Width: 720, Height: 1280"));

    Press("SettingsButton");
    std::this_thread::sleep_for(500ms);  // the panel slides in
    std::optional<Shot> open = WaitForControl("MusicSlider");
    ASSERT_TRUE(open);
    const Control slider = *open->FindControl("MusicSlider");
    EXPECT_EQ(slider.w, 320);
    {
        const auto [x, y] = HandleAt(slider, 0.6);  // the default music volume
        EXPECT_TRUE(IsWhite(open->Pixel(x, y))) << "the handle shows 60 %";
    }
    // From the middle of the track, 96 px (0.3 of it) to the right: 0.8.
    ASSERT_TRUE(driver.DragControl("MusicSlider", {{30, 2}, {60, 0}, {96, 0}}));
    std::optional<DeviceSettings> saved =
        WaitForFile([](const DeviceSettings& s) { return s.musicVolume && *s.musicVolume > 0.7f; },
                    "the dragged music volume");
    ASSERT_TRUE(saved);
    EXPECT_NEAR(*saved->musicVolume, 0.8f, 0.01f);
    std::optional<Shot> dragged = driver.Screenshot();
    ASSERT_TRUE(dragged);
    {
        const auto [x, y] = HandleAt(slider, 0.8);
        EXPECT_TRUE(IsWhite(dragged->Pixel(x, y))) << "the handle moved to 80 %";
        const auto [ox, oy] = HandleAt(slider, 0.6);
        EXPECT_FALSE(IsWhite(dragged->Pixel(ox, oy))) << "and left 60 %";
    }

    Press("QualityLow");
    ASSERT_TRUE(driver.WaitForLog("Setting to: 0"));
    ASSERT_TRUE(
        WaitForFile([](const DeviceSettings& s) { return s.qualityLevel == 0; }, "quality 0"));

    // The panel's switch and F11 agree on full screen, and both are saved.
    Press("FullScreenSwitch");
    ASSERT_TRUE(WaitForShot([](const Shot& s) { return s.screenWidth == 1280; }, "full screen"));
    ASSERT_TRUE(WaitForFile([](const DeviceSettings& s) { return s.fullScreen; }, "full screen"));
    ASSERT_TRUE(driver.Key("F11"));
    ASSERT_TRUE(WaitForShot([](const Shot& s) { return s.screenWidth == 720; }, "windowed"));
    ASSERT_TRUE(WaitForFile([](const DeviceSettings& s) { return !s.fullScreen; }, "windowed"));

    // A smaller window, as a player dragging its corner makes it.
    ASSERT_TRUE(driver.Resize(540, 960));
    ASSERT_TRUE(WaitForShot([](const Shot& s) { return s.screenWidth == 540; }, "the resize"));
    ASSERT_TRUE(WaitForFile(
        [](const DeviceSettings& s) {
            return s.windowSize == WindowSize{540, 960};
        },
        "540x960"));

    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);

    // The next start: the same window, volume and quality.
    ASSERT_TRUE(driver.Restart());
    ASSERT_TRUE(driver.WaitForLog("#Global: Width: 540, Height: 960"));
    ASSERT_TRUE(driver.WaitForLog("Setting to: 0")) << "the stored quality is applied";
    Press("SettingsButton");
    std::this_thread::sleep_for(500ms);
    std::optional<Shot> again = WaitForControl("MusicSlider");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, 540);
    EXPECT_EQ(again->height, 960);
    const Control smaller = *again->FindControl("MusicSlider");
    EXPECT_EQ(smaller.w, 240);
    const auto [x, y] = HandleAt(smaller, 0.8);
    EXPECT_TRUE(IsWhite(again->Pixel(x, y))) << "the handle is back at 80 %";
    ASSERT_TRUE(driver.Key("ctrl+q"));
    ASSERT_TRUE(driver.WaitForExit(10, &code));
}

TEST_F(WindowE2ESettings, ArrowKeysMoveAVisibleFocusAndEnterStartsAMatch) {
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(WaitForControl("PlayButton"));  // once signed in

    // The first push lands on PLAY, drawn with a gold ring just outside it.
    auto ringLeftOf = [](const Shot& s, const Control& c) {
        const Rgba p = s.Pixel(c.x - 6, c.centreY());
        return p.r > 200 && p.g > 150 && p.b < 150;
    };
    ASSERT_TRUE(driver.Key("Down"));
    std::optional<Shot> first = WaitForShot(
        [](const Shot& s) { return s.focused == "Canvas/Menu/PlayButton"; }, "focus on PLAY");
    ASSERT_TRUE(first);
    const Control play = *first->FindControl("PlayButton");
    EXPECT_TRUE(ringLeftOf(*first, play));

    ASSERT_TRUE(driver.Key("Up"));
    std::optional<Shot> up = WaitForShot(
        [](const Shot& s) { return s.focused == "Canvas/Menu/NameField"; }, "focus on the name");
    ASSERT_TRUE(up);
    EXPECT_FALSE(ringLeftOf(*up, play)) << "the ring moved with the focus";

    ASSERT_TRUE(driver.Key("Down"));
    ASSERT_TRUE(WaitForShot([](const Shot& s) { return s.focused == "Canvas/Menu/PlayButton"; },
                            "focus back on PLAY"));
    ASSERT_TRUE(driver.Key("Return"));
    std::optional<Shot> match = WaitForShot(
        [](const Shot& s) {
            const Control* stick = s.FindControl("Stick");
            return stick && stick->hit;
        },
        "the match");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->FindControl("PlayButton"), nullptr);
    EXPECT_EQ(match->focused, "") << "nothing in play takes the focus";
    ASSERT_TRUE(driver.Key("ctrl+q"));
    int code = -1;
    ASSERT_TRUE(driver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vorx::e2e
