#pragma once
// Drives the real game window end to end: its own Xvfb, the real `vorx` binary on a fresh data
// folder, and X input from xdotool. What the game did is read back from its log file
// (<data>/vorx.log), its F12 screenshots and the control map written beside each one.
//
//   WindowDriver driver;
//   ASSERT_TRUE(driver.Start());
//   ASSERT_TRUE(driver.WaitForLog("#Global: Width: "));
//   ASSERT_TRUE(driver.ClickControl("PlayButton"));
//   ASSERT_TRUE(driver.Key("ctrl+q"));
//   int code = -1;
//   ASSERT_TRUE(driver.WaitForExit(5, &code));
//
// Every wait has a time-out and fails with the tail of vorx.log. Fallible calls return an
// AssertionResult, so ASSERT_TRUE(...) stops the test with that message. The destructor ends
// vorx and Xvfb whatever happened; a failed test keeps its data folder (its path is printed).
// Each driver has its own display and folder, so tests may run in parallel processes.
//
// Time-outs are seconds, multiplied by VORX_E2E_TIME_SCALE (e.g. 3 for sanitizer builds).

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorx::e2e {

/// One line of a control map: a control in window pixels (origin top-left).
struct Control {
    std::string path;
    /// The last component of the path (the object's own name).
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    bool interactable = false;
    bool hit = false;

    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

/// A screenshot taken with F12: the picture and the controls on screen at that frame.
struct Shot {
    std::string pngPath;
    std::string controlsPath;
    int width = 0, height = 0;
    /// Rows top first.
    std::vector<uint8_t> rgba;
    /// The screen size the control map was written for.
    int screenWidth = 0, screenHeight = 0;
    std::vector<Control> controls;
    /// Path of the control with the navigation focus ("" when none).
    std::string focused;

    /// The first control whose name (last path component) or whole path is `name`; null if none.
    const Control* FindControl(std::string_view name) const;
    /// Pixel at window coordinates (top-left origin); transparent black outside the picture.
    Rgba Pixel(int x, int y) const;
    /// Mean colour of a rectangle (clipped to the picture).
    Rgba Mean(int x, int y, int w, int h) const;
    /// Number of different colours in a rectangle (clipped), counted up to `cap`.
    int DistinctColours(int x, int y, int w, int h, int cap = 64) const;
};

/// Parses a control map file ("# screen W H", an optional "# focus PATH", then
/// "path x y w h interactable hit" lines).
testing::AssertionResult ParseControlMap(const std::string& path, Shot& out);

struct StartOptions {
    /// Extra environment, e.g. {"VORX_SETTING_ADS_ENABLED", "0"}.
    std::vector<std::pair<std::string, std::string>> env;
    /// Extra command-line arguments after `--data-dir DIR`.
    std::vector<std::string> args;
    /// Seconds to wait for the window to show.
    double windowTimeout = 30;
};

class WindowDriver {
public:
    WindowDriver();
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    /// Starts Xvfb on a free display, then vorx on a fresh data folder, and waits for its window.
    /// Fails (telling to run scripts/install-deps.sh) when Xvfb or xdotool is missing.
    testing::AssertionResult Start(const StartOptions& options = {});
    /// Starts vorx again on the same display and data folder once the last run has ended (a
    /// player coming back); the log is read afresh from its first line.
    testing::AssertionResult Restart(const StartOptions& options = {});

    // --- Input (X events into the window) ---------------------------------------------------
    /// Moves the mouse to window pixel (x, y) and clicks the left button.
    testing::AssertionResult Click(int x, int y);
    /// Presses at the first point, moves through the others (pausing `stepMs` between moves, so
    /// the game sees separate frames) and releases at the last.
    testing::AssertionResult Drag(const std::vector<std::pair<int, int>>& path, int stepMs = 60);
    /// Presses and releases a key combination in xdotool's names ("ctrl+q", "F12", "Escape").
    testing::AssertionResult Key(const std::string& keys);
    testing::AssertionResult KeyDown(const std::string& key);
    testing::AssertionResult KeyUp(const std::string& key);
    /// Types text (one key every `delayMs`).
    testing::AssertionResult Type(const std::string& text, int delayMs = 60);
    /// Takes the window off the screen. Xvfb runs no window manager, so after asking to
    /// minimise it is also unmapped, which is what the game sees of minimising there.
    testing::AssertionResult Minimize();
    /// Maps the window again and gives it the keyboard focus.
    testing::AssertionResult Restore();
    /// Resizes the X window to `width` x `height` pixels, as a player dragging its border does.
    testing::AssertionResult Resize(int width, int height);

    // --- The log ----------------------------------------------------------------------------
    /// Waits for a line containing `text` among the lines after the previous wait's match (the
    /// first wait reads from the start). The matching line goes to `line`.
    testing::AssertionResult WaitForLog(std::string_view text, double timeout = 15,
                                        std::string* line = nullptr);
    /// Same, for a line matching `pattern` (std::regex_search); groups[0] is the whole match.
    testing::AssertionResult WaitForLogMatch(const std::regex& pattern, double timeout = 15,
                                             std::vector<std::string>* groups = nullptr);
    /// True when any line read so far (from the start of the run) contains `text`; reads new
    /// lines first.
    bool LogContains(std::string_view text);
    /// Lines containing `text` so far.
    int LogCount(std::string_view text);
    /// Every line so far.
    const std::vector<std::string>& LogLines();
    /// The last `count` lines, one string, for failure messages.
    std::string LogTail(int count = 40);

    // --- Pictures and controls -------------------------------------------------------------
    /// Presses F12, waits for the "#Window: Screenshot " line and reads the picture and the
    /// control map. Records a failure and returns nothing when any step fails.
    std::optional<Shot> Screenshot(double timeout = 15);
    /// Screenshot, then clicks the centre of control `name`; fails when it is absent, not
    /// interactable, or a press there would reach another object.
    testing::AssertionResult ClickControl(std::string_view name);
    /// Screenshot, then drags from the centre of control `name` through the offsets given.
    testing::AssertionResult DragControl(std::string_view name,
                                         const std::vector<std::pair<int, int>>& offsets,
                                         int stepMs = 60);

    // --- The process ------------------------------------------------------------------------
    /// Waits for vorx to end; its exit code (128 + signal when killed) goes to `code`.
    testing::AssertionResult WaitForExit(double timeout, int* code);
    /// Runs vorx once to its end without a display of this driver (`env` as given, DISPLAY
    /// included), for the start-up failures; stdout and stderr together go to `output`.
    testing::AssertionResult RunToEnd(const std::vector<std::string>& args,
                                      const std::vector<std::pair<std::string, std::string>>& env,
                                      double timeout, int* code, std::string* output);
    /// Runs `vorx --data-dir <this game's folder> args...` beside the running game (the profile
    /// commands), collecting its stdout; fails when it does not exit 0.
    testing::AssertionResult RunBeside(const std::vector<std::string>& args, double timeout,
                                       std::string* out);
    /// True while vorx runs.
    bool running();
    const std::string& dataDir() const { return m_dataDir; }
    /// The X display, e.g. ":12".
    const std::string& display() const { return m_display; }
    const std::string& windowId() const { return m_window; }

private:
    testing::AssertionResult Xdotool(std::vector<std::string> args, double timeout = 10,
                                     std::string* out = nullptr);
    void ReadNewLines();
    testing::AssertionResult Fail(const std::string& what);
    testing::AssertionResult Launch(const StartOptions& options);
    void Stop(pid_t& pid, int* status);
    double Scaled(double seconds) const;

    std::string m_root;     // temporary folder of this driver
    std::string m_dataDir;  // vorx's --data-dir
    std::string m_display;
    std::string m_window;
    std::string m_xdotool;
    pid_t m_xvfb = -1;
    pid_t m_vorx = -1;
    std::optional<int> m_exitCode;
    std::vector<std::string> m_lines;
    std::string m_partial;
    long m_logOffset = 0;
    size_t m_cursor = 0;  // first line the next wait looks at
    double m_timeScale = 1;
};

}  // namespace vorx::e2e
