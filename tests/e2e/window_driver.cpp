/*
 * Drives the real game binary from GoogleTest cases: it starts a private Xvfb display, launches
 * the game on it, sends input through xdotool and judges the result from the game's log and
 * screenshots. Start must come first, because it finds xdotool and sets the display that later
 * input calls need; Restart reuses both once the game has ended. The log reader feeds one growing
 * list of lines, and the waiting calls share a cursor into it, so waits must follow the order in
 * which the game logs. Screenshot joins the two channels: it presses a key, waits for the log line
 * naming the picture, then loads the pixels and the control map beside it. Child processes and the
 * temporary folder belong to the driver, whose destructor stops the processes and removes the
 * folder unless it is to be kept.
 */
#include "tests/e2e/window_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/render/renderer.h"

// POSIX leaves the declaration of this variable to the program, so no header is relied on for it.
extern char** environ;

namespace vorx::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kInstallHint = "run scripts/install-deps.sh (as root or with sudo)";
// Screenshot takes everything after this text up to the end of the log line as the picture's path,
// so the trailing space is part of the marker.
constexpr const char* kScreenshotLine = "#Window: Screenshot ";

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Counting in microseconds keeps fractions of a second: 0.25 becomes 250000. The steady clock
// keeps a change of the system time from shortening or stretching a wait.
Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

/// The full path of program `name` on PATH; empty when it is not installed.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset and an empty PATH are treated alike and fall back to the usual system folders.
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry, as in "a::b", is skipped rather than taken as the current folder.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

/// Arguments (or environment entries) as the char* array posix_spawn takes; `keep` owns them.
std::vector<char*> CArray(std::vector<std::string>& keep) {
    // The pointers lead into the strings of `keep`, so `keep` must stay alive and unchanged until
    // the spawn call has returned.
    std::vector<char*> out;
    for (std::string& s : keep)
        out.push_back(s.data());
    // Both argv and the environment are ended by a null pointer; without it the callee would read
    // past the array.
    out.push_back(nullptr);
    return out;
}

/// This process's environment with `set` applied (replacing entries of the same name) and the
/// names in `drop` removed.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set,
                                     const std::vector<std::string>& drop = {}) {
    std::vector<std::string> out;
    // The '=' must follow the name directly, so DISPLAY matches "DISPLAY=:1" but not
    // "DISPLAY_X=1".
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool skip = false;
        for (const auto& [name, value] : set)
            skip = skip || named(entry, name);
        for (const std::string& name : drop)
            skip = skip || named(entry, name);
        if (!skip) out.push_back(entry);
    }
    // Added after the filtering, so a name that is in both `set` and `drop` loses its inherited
    // value but keeps the one from `set`.
    for (const auto& [name, value] : set)
        out.push_back(name + "=" + value);
    return out;
}

/// Starts `argv` with `env`; stdout goes to `stdoutFd` (or the file `outputPath` when -1, both
/// stdout and stderr). Returns the pid, or -1 with `error` set.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, int stdoutFd,
            const std::string& outputPath, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as input, a child that reads stdin gets end of file at once instead of taking
    // the test runner's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        // The duplicate does not carry the close-on-exec flag, so the child keeps its stdout
        // although the pipe descriptors themselves close on exec.
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                         outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    } else {
        // Appending keeps the output of earlier launches when the same driver starts the game
        // again into the same file.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // File actions run in the order they were added, so stdout already points at the file when
        // stderr is made a copy of it.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<char*> cargv = CArray(argv);
    std::vector<char*> cenv = CArray(env);
    pid_t pid = -1;
    // There is no PATH search here, so argv[0] must be a path, which is why the helper programs go
    // through FindInPath first. The error comes back as the return value, not through errno.
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

/// Exit code of a wait status: the code, or 128 + the signal.
int ExitCode(int status) {
    // A normal exit with 3 gives 3, while a process ended by SIGKILL (signal 9) gives 128 + 9 =
    // 137, as a shell would report it.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

/// Runs a helper program to its end (killed at the deadline), collecting its stdout.
testing::AssertionResult RunTool(std::vector<std::string> argv, std::vector<std::string> env,
                                 double timeout, std::string* out) {
    int fds[2];
    // Close-on-exec keeps the child from inheriting extra copies of the pipe ends; a stray write
    // end would hold back the end of file the loop waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe failed";
    std::string error;
    // The text for failure messages is built now because argv is moved into Spawn below.
    const std::string command = [&] {
        std::string c;
        for (const std::string& a : argv)
            c += (c.empty() ? "" : " ") + a;
        return c;
    }();
    // The parent closes its own write end right after this, since the read below could not reach
    // end of file while that end stayed open.
    const pid_t pid = Spawn(std::move(argv), std::move(env), fds[1], "", &error);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return testing::AssertionFailure() << "cannot start " << error;
    }
    std::string text;
    const auto deadline = Deadline(timeout);
    bool timedOut = false;
    for (;;) {
        // The remainder is cut to whole milliseconds, so less than one millisecond left already
        // counts as a timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A poll lasts at most 200 ms and less near the deadline; after an empty or interrupted
        // poll the loop works out the remaining time afresh.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // EOF: the tool is done
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // The kill comes before the waitpid below, which would otherwise block for as long as the tool
    // runs. That waitpid also reaps the child, so no zombie remains.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Handed over before the result is judged, so the caller gets the partial text of a failed or
    // timed-out tool too.
    if (out) *out = text;
    if (timedOut)
        return testing::AssertionFailure()
               << "`" << command << "` did not finish within " << timeout << " s";
    if (ExitCode(status) != 0)
        return testing::AssertionFailure()
               << "`" << command << "` failed with exit code " << ExitCode(status);
    return testing::AssertionSuccess();
}

// Accepts a string only when strtol consumes all of it: "12" passes, while "12x" and the empty
// string fail and leave `out` untouched.
bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// --- Shot ---------------------------------------------------------------------------------------

const Control* Shot::FindControl(std::string_view name) const {
    // The last part of a path need not be unique; the first match in map order wins, and the full
    // path tells namesakes apart. The pointer leads into `controls`, so it lasts no longer than
    // this shot and its unchanged list.
    for (const Control& c : controls)
        if (c.name == name || c.path == name) return &c;
    return nullptr;
}

Rgba Shot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Rows are packed without padding at four bytes a pixel: with width 100, pixel (3, 2) starts
    // at byte (2 * 100 + 3) * 4 = 812. The cast comes first so that the product is not computed in
    // int.
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Rgba Shot::Mean(int x, int y, int w, int h) const {
    // The rectangle is clipped to the picture, so parts outside it add nothing to the sums or to
    // the count. One that lies wholly outside leaves the count at zero, which is caught before the
    // division.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    double sum[4] = {0, 0, 0, 0};
    long count = 0;
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx, ++count) {
            const Rgba p = Pixel(xx, yy);
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
        }
    if (count == 0) return {};
    auto avg = [&](int i) {
        // Adding 0.5 before the cut to an integer rounds to nearest: a sum of 5 over 2 pixels is
        // 2.5 and gives 3.
        return static_cast<uint8_t>(sum[i] / static_cast<double>(count) + 0.5);
    };
    return {avg(0), avg(1), avg(2), avg(3)};
}

int Shot::DistinctColours(int x, int y, int w, int h, int cap) const {
    // Each pixel is looked up by a linear search, so `cap` bounds the cost as well as the result:
    // the scan stops as soon as that many colours are found.
    std::vector<uint32_t> seen;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const Rgba p = Pixel(xx, yy);
            // Alpha is left out of the key, so pixels that differ only in opacity count as one
            // colour.
            const uint32_t key = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                seen.push_back(key);
                if (static_cast<int>(seen.size()) >= cap) return cap;
            }
        }
    return static_cast<int>(seen.size());
}

testing::AssertionResult ParseControlMap(const std::string& path, Shot& out) {
    std::ifstream in(path);
    if (!in) return testing::AssertionFailure() << "cannot read the control map " << path;
    // Controls and focus from an earlier parse are dropped first. On a bad line the function
    // returns midway, leaving the controls read so far in `out`.
    out.controls.clear();
    out.focused.clear();
    int lineNo = 0;
    bool sawScreen = false;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (line.empty()) continue;
        if (line[0] == '#') {
            int w = 0, h = 0;
            // Other lines starting with '#' are skipped as comments, so the map may carry further
            // headers.
            if (std::sscanf(line.c_str(), "# screen %d %d", &w, &h) == 2) {
                out.screenWidth = w;
                out.screenHeight = h;
                sawScreen = true;
            }
            constexpr std::string_view kFocus = "# focus ";
            if (line.starts_with(kFocus)) out.focused = line.substr(kFocus.size());
            continue;
        }
        // Names may hold spaces: the six numbers are taken from the end.
        std::vector<std::string> fields;
        // For "Menu/Start Game 10 20 100 30 1 0" the loop collects 0, 1, 30, 100, 20, 10 and
        // leaves "Menu/Start Game" as the path.
        std::string rest = line;
        for (int i = 0; i < 6; ++i) {
            const size_t space = rest.rfind(' ');
            if (space == std::string::npos) break;
            fields.push_back(rest.substr(space + 1));
            rest.resize(space);
        }
        int v[6];
        // A line with fewer than six numbers, or with nothing in front of them, is refused.
        bool ok = fields.size() == 6 && !rest.empty();
        // The fields were gathered from the end, so index 5 - i restores the order x, y, w, h,
        // interactable, hit.
        for (size_t i = 0; ok && i < 6; ++i)
            ok = ParseInt(fields[5 - i], v[i]);
        if (!ok)
            return testing::AssertionFailure()
                   << path << ":" << lineNo << ": not a control line: " << line;
        Control c;
        c.path = rest;
        const size_t slash = rest.rfind('/');
        c.name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        c.x = v[0], c.y = v[1], c.w = v[2], c.h = v[3];
        c.interactable = v[4] != 0;
        c.hit = v[5] != 0;
        out.controls.push_back(std::move(c));
    }
    // The size line may stand anywhere in the file, so its absence is known only after the last
    // line.
    if (!sawScreen) return testing::AssertionFailure() << path << ": no '# screen W H' line";
    return testing::AssertionSuccess();
}

// --- WindowDriver ------------------------------------------------------------------------------

WindowDriver::WindowDriver() {
    // The scale can lengthen waits but not shorten them: text that is no number makes atof return
    // 0, which is raised to 1.
    if (const char* scale = std::getenv("VORX_E2E_TIME_SCALE"))
        m_timeScale = std::max(1.0, std::atof(scale));
    std::string pattern = (fs::temp_directory_path() / "vorx-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name. On failure m_root
    // stays empty, which Start and RunToEnd report as an error.
    if (::mkdtemp(pattern.data())) {
        m_root = pattern;
        m_dataDir = m_root + "/data";
    }
}

WindowDriver::~WindowDriver() {
    int status = 0;
    // The game goes before the display server, so that it can shut down while its display still
    // exists.
    Stop(m_vorx, &status);
    Stop(m_xvfb, &status);
    if (m_root.empty()) return;
    // The folder is kept after a failed test so that its logs can be read.
    if (testing::Test::HasFailure() || std::getenv("VORX_E2E_KEEP")) {
        std::fprintf(stderr, "window driver: kept %s (vorx.log, vorx.out, xvfb.out)\n",
                     m_root.c_str());
    } else {
        // The error code overload is used because an exception from a failed removal must not
        // leave the destructor.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

double WindowDriver::Scaled(double seconds) const {
    return seconds * m_timeScale;
}

void WindowDriver::Stop(pid_t& pid, int* status) {
    // Besides skipping a process that is not running, this keeps -1 away from kill, where it would
    // address every process the user may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = Deadline(3);
    while (Clock::now() < deadline) {
        // A successful waitpid also reaps the child; the pid is then cleared, as the system may
        // give it to another process.
        if (::waitpid(pid, status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        Sleep(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, status, 0);
    pid = -1;
}

// Builds a failure that carries its own evidence, because the messages may be all that is left to
// read after a run on another machine.
testing::AssertionResult WindowDriver::Fail(const std::string& what) {
    std::string out;
    {
        std::ifstream in(m_root + "/vorx.out");
        std::stringstream s;
        s << in.rdbuf();
        out = s.str();
        // Only the last 2000 bytes are shown, with "..." marking the cut.
        if (out.size() > 2000) out = "..." + out.substr(out.size() - 2000);
    }
    return testing::AssertionFailure() << what << "\n--- tail of vorx.log ---\n"
                                       << LogTail() << "--- vorx stdout/stderr (tail) ---\n"
                                       << out;
}

testing::AssertionResult WindowDriver::Start(const StartOptions& options) {
    if (m_root.empty()) return testing::AssertionFailure() << "cannot create a temporary folder";
    const std::string xvfb = FindInPath("Xvfb");
    m_xdotool = FindInPath("xdotool");
    if (xvfb.empty() || m_xdotool.empty())
        return testing::AssertionFailure()
               << (xvfb.empty() ? "Xvfb" : "xdotool")
               << " is not installed: the window tests need Xvfb and xdotool; " << kInstallHint;

    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe failed";
    ::fcntl(fds[1], F_SETFD, 0);  // the write end is inherited by Xvfb
    // The descriptor number goes to Xvfb on its command line, so the write end must stay open
    // under the same number across exec. The read end keeps its close-on-exec flag.
    std::string error;
    m_xvfb = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1400x24",
                    "-nolisten", "tcp"},
                   Environment({}), -1, m_root + "/xvfb.out", &error);
    ::close(fds[1]);
    if (m_xvfb < 0) {
        ::close(fds[0]);
        return testing::AssertionFailure() << "cannot start Xvfb: " << error;
    }
    std::string number;
    const auto deadline = Deadline(Scaled(15));
    // The number may arrive in pieces, so reading goes on until the newline. If Xvfb dies first,
    // the read returns end of file, because the parent has closed its own write end.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // "99\n" becomes "99". When nothing but blanks arrived, npos + 1 wraps to 0 and the whole
    // string is erased, so ParseInt refuses it.
    number.erase(number.find_last_not_of("\r\n ") + 1);
    int displayNumber = -1;
    if (!ParseInt(number, displayNumber))
        return testing::AssertionFailure()
               << "Xvfb did not report a display (see " << m_root << "/xvfb.out)";
    m_display = ":" + std::to_string(displayNumber);
    return Launch(options);
}

testing::AssertionResult WindowDriver::Restart(const StartOptions& options) {
    if (m_display.empty()) return testing::AssertionFailure() << "the driver was not started";
    // The call also reaps a game that has just ended and clears m_vorx for the new one.
    if (running()) return testing::AssertionFailure() << "vorx still runs: end it first";
    // All log state is reset together: the offset, the unfinished line and the cursor describe the
    // old list and would make the next wait skip lines of the new run.
    m_lines.clear();
    m_partial.clear();
    m_logOffset = 0;
    m_cursor = 0;
    m_exitCode.reset();
    return Launch(options);
}

testing::AssertionResult WindowDriver::Launch(const StartOptions& options) {
    std::string error;
    // The game, on its own data folder and display.
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", m_display},
        {"SDL_AUDIODRIVER", "dummy"},
        {"XDG_RUNTIME_DIR", m_root},
    };
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<std::string> argv = {VORX_BINARY, "--data-dir", m_dataDir};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    ::chmod(m_root.c_str(), 0700);
    // WAYLAND_DISPLAY is dropped so that the game cannot open its window in the desktop session of
    // whoever runs the tests. Dropping affects inherited values only; a test may still set these
    // names through options.env.
    m_vorx = Spawn(std::move(argv),
                   Environment(env, {"WAYLAND_DISPLAY", "VORX_DATA_DIR", "VORX_FRAMES"}), -1,
                   m_root + "/vorx.out", &error);
    if (m_vorx < 0) return testing::AssertionFailure() << "cannot start vorx: " << error;

    std::string out;
    // With --sync the search itself waits for a visible window, so no polling loop is needed here.
    testing::AssertionResult found = Xdotool(
        {"search", "--sync", "--onlyvisible", "--class", "vorx"}, options.windowTimeout, &out);
    if (!found) return Fail(std::string("the vorx window did not show: ") + found.message());
    // xdotool prints one window id per line; the first is the target of all later input.
    m_window = out.substr(0, out.find('\n'));
    if (m_window.empty()) return Fail("xdotool found no vorx window");
    return testing::AssertionSuccess();
}

testing::AssertionResult WindowDriver::Xdotool(std::vector<std::string> args, double timeout,
                                               std::string* out) {
    if (m_display.empty()) return testing::AssertionFailure() << "the driver was not started";
    args.insert(args.begin(), m_xdotool);
    // The scale is applied here, once for every xdotool call, so callers pass unscaled seconds.
    return RunTool(std::move(args), Environment({{"DISPLAY", m_display}}), Scaled(timeout), out);
}

testing::AssertionResult WindowDriver::Click(int x, int y) {
    if (auto r = Xdotool({"mousemove", "--window", m_window, std::to_string(x), std::to_string(y)});
        !r)
        return r;
    // The pause gives the game time to handle the pointer's move before the button goes down.
    Sleep(60);
    return Xdotool({"click", "1"});
}

testing::AssertionResult WindowDriver::Drag(const std::vector<std::pair<int, int>>& path,
                                            int stepMs) {
    if (path.empty()) return testing::AssertionFailure() << "Drag needs at least one point";
    auto move = [&](std::pair<int, int> p) {
        return Xdotool(
            {"mousemove", "--window", m_window, std::to_string(p.first), std::to_string(p.second)});
    };
    // The pointer reaches the first point before the button is pressed, so the drag starts there
    // and not wherever the pointer was. A path of one point is a press and release in place.
    if (auto r = move(path.front()); !r) return r;
    Sleep(stepMs);
    if (auto r = Xdotool({"mousedown", "1"}); !r) return r;
    for (size_t i = 1; i < path.size(); ++i) {
        Sleep(stepMs);
        if (auto r = move(path[i]); !r) {
            // The button is released even though the drag failed; otherwise it would stay down on
            // the display and distort later input.
            Xdotool({"mouseup", "1"});
            return r;
        }
    }
    Sleep(stepMs);
    return Xdotool({"mouseup", "1"});
}

testing::AssertionResult WindowDriver::Key(const std::string& keys) {
    testing::AssertionResult sent = Xdotool({"key", "--window", m_window, keys});
    // A key that closes the game (Ctrl+Q) takes the window away before xdotool sends the
    // releases; that is no failure of the key.
    // The process may still be tearing down when xdotool gives up: give it a moment.
    for (int i = 0; !sent && i < 100; ++i) {
        if (!running()) return testing::AssertionSuccess();
        Sleep(20);
    }
    return sent;
}

testing::AssertionResult WindowDriver::KeyDown(const std::string& key) {
    return Xdotool({"keydown", "--window", m_window, key});
}

testing::AssertionResult WindowDriver::KeyUp(const std::string& key) {
    return Xdotool({"keyup", "--window", m_window, key});
}

testing::AssertionResult WindowDriver::Type(const std::string& text, int delayMs) {
    // Typing takes time by itself, so the limit grows with the text: 200 characters at 50 ms each
    // give 10 + 10 = 20 s before scaling.
    const double seconds = 10 + static_cast<double>(text.size()) * delayMs / 1000.0;
    // The "--" ends the options, so text that starts with a dash is typed rather than read as a
    // flag.
    return Xdotool({"type", "--delay", std::to_string(delayMs), "--window", m_window, "--", text},
                   seconds);
}

testing::AssertionResult WindowDriver::Minimize() {
    // Without a window manager the request goes nowhere; unmapping is what remains of it.
    Xdotool({"windowminimize", m_window});
    // The result of the minimize request is ignored; the unmapping decides whether the call
    // succeeded.
    return Xdotool({"windowunmap", "--sync", m_window});
}

testing::AssertionResult WindowDriver::Restore() {
    if (auto r = Xdotool({"windowmap", "--sync", m_window}); !r) return r;
    // Focus comes after mapping, because X refuses to focus a window that is not viewable. It is
    // set explicitly since no window manager does so.
    return Xdotool({"windowfocus", "--sync", m_window});
}

testing::AssertionResult WindowDriver::Resize(int width, int height) {
    return Xdotool(
        {"windowsize", "--sync", m_window, std::to_string(width), std::to_string(height)});
}

// Takes in what the log has gained since the last call and appends the complete lines to m_lines.
// A log file that does not exist yet counts as having nothing new.
void WindowDriver::ReadNewLines() {
    std::ifstream in(m_dataDir + "/vorx.log", std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const long size = static_cast<long>(in.tellg());
    // A file shorter than the offset was truncated, so reading restarts at its beginning. Lines
    // already collected stay, which keeps m_cursor valid.
    if (size < m_logOffset) {  // started afresh
        m_logOffset = 0;
        m_partial.clear();
    }
    if (size == m_logOffset) return;
    in.seekg(m_logOffset);
    std::string chunk(static_cast<size_t>(size - m_logOffset), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // Only the bytes really read count, so the offset does not run ahead of the data.
    chunk.resize(static_cast<size_t>(in.gcount()));
    m_logOffset += static_cast<long>(chunk.size());
    m_partial += chunk;
    // An unfinished last line waits in m_partial: after "ab" and then "c\nd", the line "abc" is
    // stored and "d" is held back. A search therefore does not see half a line.
    for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_partial.substr(0, nl));
        m_partial.erase(0, nl + 1);
    }
}

bool WindowDriver::running() {
    if (m_vorx <= 0) return false;
    int status = 0;
    // waitpid yields the status of an ended child just once, so the exit code is stored here and
    // the pid cleared. Later calls return false without asking again.
    if (::waitpid(m_vorx, &status, WNOHANG) == m_vorx) {
        m_exitCode = ExitCode(status);
        m_vorx = -1;
        return false;
    }
    return true;
}

testing::AssertionResult WindowDriver::WaitForLog(std::string_view text, double timeout,
                                                  std::string* line) {
    const auto deadline = Deadline(Scaled(timeout));
    for (;;) {
        ReadNewLines();
        // Lines passed over are used up as well as the match, so the next wait sees only what
        // follows. Waiting for a later message first would lose an earlier one.
        for (; m_cursor < m_lines.size(); ++m_cursor)
            if (m_lines[m_cursor].find(text) != std::string::npos) {
                if (line) *line = m_lines[m_cursor];
                ++m_cursor;
                return testing::AssertionSuccess();
            }
        if (!running()) {
            // The game may have written between the first read and its end. As it can write no
            // more now, this second read is complete, and the loop fails only once those lines are
            // searched too.
            ReadNewLines();
            if (m_cursor < m_lines.size()) continue;  // last words
            return Fail("vorx ended (exit code " + std::to_string(m_exitCode.value_or(-1)) +
                        ") before logging \"" + std::string(text) + "\"");
        }
        // Checked after the search, so even a timeout of zero looks once at what is already
        // logged.
        if (Clock::now() > deadline)
            return Fail("no log line containing \"" + std::string(text) + "\" within " +
                        std::to_string(Scaled(timeout)) + " s");
        Sleep(30);
    }
}

testing::AssertionResult WindowDriver::WaitForLogMatch(const std::regex& pattern, double timeout,
                                                       std::vector<std::string>* groups) {
    const auto deadline = Deadline(Scaled(timeout));
    for (;;) {
        ReadNewLines();
        for (; m_cursor < m_lines.size(); ++m_cursor) {
            std::smatch m;
            // Moves the same cursor as WaitForLog, so both kinds of wait can be mixed in log
            // order. The pattern may match any part of a line.
            if (std::regex_search(m_lines[m_cursor], m, pattern)) {
                if (groups) {
                    groups->clear();
                    // Entry 0 is the whole match and the captures follow from 1; a capture that
                    // took no part gives an empty string.
                    for (const auto& g : m)
                        groups->push_back(g.str());
                }
                ++m_cursor;
                return testing::AssertionSuccess();
            }
        }
        if (!running()) {
            ReadNewLines();
            if (m_cursor < m_lines.size()) continue;
            return Fail("vorx ended (exit code " + std::to_string(m_exitCode.value_or(-1)) +
                        ") before logging a line matching the pattern");
        }
        if (Clock::now() > deadline)
            return Fail("no log line matching the pattern within " +
                        std::to_string(Scaled(timeout)) + " s");
        Sleep(30);
    }
}

bool WindowDriver::LogContains(std::string_view text) {
    return LogCount(text) > 0;
}

int WindowDriver::LogCount(std::string_view text) {
    // Counts over all lines collected since the last launch through Restart or Start, wherever the
    // cursor stands, and does not move it.
    ReadNewLines();
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(),
                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

const std::vector<std::string>& WindowDriver::LogLines() {
    ReadNewLines();
    // The reference is to the live list, which later log calls extend; iterators into it may
    // become invalid then.
    return m_lines;
}

std::string WindowDriver::LogTail(int count) {
    ReadNewLines();
    std::string out;
    // The sizes are compared before subtracting, because the unsigned difference would wrap when
    // there are fewer lines than asked for.
    const size_t from = m_lines.size() > static_cast<size_t>(count) ? m_lines.size() - count : 0;
    for (size_t i = from; i < m_lines.size(); ++i)
        out += m_lines[i] + "\n";
    // The unfinished line is shown too, as a crash may have cut off the last message.
    if (!m_partial.empty()) out += m_partial + "\n";
    return out;
}

std::optional<Shot> WindowDriver::Screenshot(double timeout) {
    std::string line;
    if (auto r = Key("F12"); !r) {
        ADD_FAILURE() << "Screenshot: " << r.message();
        return std::nullopt;
    }
    // This moves the shared cursor past the screenshot line, so messages logged before it can no
    // longer be waited for; LogContains still finds them.
    if (auto r = WaitForLog(kScreenshotLine, timeout, &line); !r) {
        ADD_FAILURE() << "Screenshot: " << r.message();
        return std::nullopt;
    }
    Shot shot;
    shot.pngPath = line.substr(line.find(kScreenshotLine) + std::strlen(kScreenshotLine));
    if (!ReadPng(shot.pngPath, shot.width, shot.height, shot.rgba)) {
        ADD_FAILURE() << "Screenshot: cannot read " << shot.pngPath;
        return std::nullopt;
    }
    // The control map lies beside the picture: "shot.png" leads to "shot.controls.txt".
    shot.controlsPath = fs::path(shot.pngPath).replace_extension(".controls.txt").string();
    if (auto r = ParseControlMap(shot.controlsPath, shot); !r) {
        ADD_FAILURE() << "Screenshot: " << r.message();
        return std::nullopt;
    }
    return shot;
}

namespace {
std::string ControlList(const Shot& shot) {
    std::string names;
    for (const Control& c : shot.controls)
        names += "\n  " + c.path;
    return names.empty() ? " (none)" : names;
}
}  // namespace

testing::AssertionResult WindowDriver::ClickControl(std::string_view name) {
    // With no offsets, DragControl makes its checks and then clicks once at the centre.
    return DragControl(name, {});
}

testing::AssertionResult WindowDriver::DragControl(std::string_view name,
                                                   const std::vector<std::pair<int, int>>& offsets,
                                                   int stepMs) {
    // A new picture is taken on each call, so the position is current. It also moves the log
    // cursor, so a following wait sees only lines after the screenshot.
    const std::optional<Shot> shot = Screenshot();
    if (!shot) return testing::AssertionFailure() << "no screenshot to find " << name << " in";
    const Control* c = shot->FindControl(name);
    if (!c)
        return testing::AssertionFailure()
               << "no control " << name << " on screen; controls:" << ControlList(*shot);
    if (!c->interactable)
        return testing::AssertionFailure() << c->path << " is shown but not interactable";
    if (!c->hit)
        return testing::AssertionFailure()
               << c->path << " is covered: a press at its centre (" << c->centreX() << ", "
               << c->centreY() << ") reaches another object";
    if (offsets.empty()) return Click(c->centreX(), c->centreY());
    std::vector<std::pair<int, int>> path = {{c->centreX(), c->centreY()}};
    // Offsets count from the centre, not from the previous point: centre (100, 50) with offsets
    // (10, 0) and (20, 0) gives (100, 50), (110, 50), (120, 50).
    for (const auto& [dx, dy] : offsets)
        path.emplace_back(c->centreX() + dx, c->centreY() + dy);
    return Drag(path, stepMs);
}

testing::AssertionResult WindowDriver::RunBeside(const std::vector<std::string>& args,
                                                 double timeout, std::string* out) {
    std::vector<std::string> argv = {VORX_BINARY, "--data-dir", m_dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    // Runs a second process on the same data folder without a display, leaving m_vorx and the log
    // state alone. Only its stdout is collected; its stderr is discarded.
    return RunTool(std::move(argv),
                   Environment({}, {"DISPLAY", "WAYLAND_DISPLAY", "VORX_DATA_DIR"}),
                   Scaled(timeout), out);
}

testing::AssertionResult WindowDriver::RunToEnd(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env, double timeout, int* code,
    std::string* output) {
    if (m_root.empty()) return testing::AssertionFailure() << "cannot create a temporary folder";
    std::vector<std::string> argv = {VORX_BINARY, "--data-dir", m_dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> all = {{"SDL_AUDIODRIVER", "dummy"},
                                                            {"XDG_RUNTIME_DIR", m_root}};
    all.insert(all.end(), env.begin(), env.end());
    ::chmod(m_root.c_str(), 0700);
    const std::string outPath = m_root + "/vorx.out";
    std::string error;
    // The process takes the place of the tracked game in m_vorx, so an earlier one must have
    // ended. DISPLAY is not set here, so the inherited value holds unless `env` gives another.
    m_vorx = Spawn(std::move(argv), Environment(all, {"WAYLAND_DISPLAY", "VORX_DATA_DIR"}), -1,
                   outPath, &error);
    if (m_vorx < 0) return testing::AssertionFailure() << "cannot start vorx: " << error;
    testing::AssertionResult done = WaitForExit(timeout, code);
    // Filled in even when the wait failed. The file is appended to, so the text also holds the
    // output of earlier launches by this driver.
    if (output) {
        std::ifstream in(outPath);
        std::stringstream s;
        s << in.rdbuf();
        *output = s.str();
    }
    return done;
}

testing::AssertionResult WindowDriver::WaitForExit(double timeout, int* code) {
    const auto deadline = Deadline(Scaled(timeout));
    while (running()) {
        // On a timeout the game is left running; the destructor stops it.
        if (Clock::now() > deadline)
            return Fail("vorx still runs " + std::to_string(Scaled(timeout)) + " s later");
        Sleep(20);
    }
    // A game that had already ended passes at once with its stored code, so an empty code here
    // means that none was started.
    if (!m_exitCode) return testing::AssertionFailure() << "vorx was never started";
    if (code) *code = *m_exitCode;
    return testing::AssertionSuccess();
}

}  // namespace vorx::e2e
