/*
 * Drives the vibrator and starts other programs: an app named in the settings, or the system's
 * handler for an address. An app launch turns the package name into a checked program path, an
 * address is screened first, and both then go through SpawnProcess. The vibrator and the spawner
 * are replaceable process-wide objects used without a lock, so swap them while no other thread is
 * calling in.
 */
#include "engine/io/device.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/core/debug.h"
#include "engine/core/settings.h"

extern char** environ;

namespace vorx {
namespace {

struct Vibrator {
    bool overridden = false;
    std::function<void(int)> vibrate;
};

Vibrator& vibrator() {
    static Vibrator v;
    return v;
}

Device::Spawner& spawner() {
    static Device::Spawner s;
    return s;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // A directory can pass the X_OK test too, since there it means permission to search, hence the
    // regular-file test. stat follows links, so a link to an executable counts.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program behind `program`: an absolute path as it is, a bare name looked up on PATH.
std::optional<std::string> ResolveProgram(std::string_view program) {
    if (program.empty()) return std::nullopt;
    if (program.front() == '/') {
        std::string path(program);
        return IsExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    if (program.find('/') != std::string_view::npos) return std::nullopt;  // no relative paths
    const char* env = std::getenv("PATH");
    // Only an unset PATH gets this default; a PATH that is set but empty finds nothing.
    std::string_view paths = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (!paths.empty()) {
        const size_t colon = paths.find(':');
        // With "/opt/bin:/usr/bin", colon is 8, dir is "/opt/bin" and 9 characters are then
        // dropped. In the last entry colon is npos, so substr takes all that remains.
        const std::string_view dir = paths.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + std::string(program);
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        paths.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The program the app table names for `package`.
std::optional<std::string> AppProgram(std::string_view package) {
    const std::string table = Settings::Get("device.apps", "");
    std::string_view rest = table;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        const size_t eq = entry.find('=');
        // The first entry for the package decides: if its program does not resolve, a later
        // duplicate is not tried. The split is at the first '=', so a program path may contain '='
        // but not ';'.
        if (eq != std::string_view::npos && entry.substr(0, eq) == package)
            return ResolveProgram(entry.substr(eq + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// Starts argv as a process of its own, with no shell in between; a thread waits for it so it
// leaves no zombie.
bool SpawnProcess(const std::vector<std::string>& argv) {
    if (Device::Spawner& s = spawner()) return s(argv);
    // These pointers borrow the strings in argv, which must stay alive until the spawn call
    // returns; the list has to end in a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own: a Ctrl+C in our terminal does not reach the other app.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // Searches PATH for a bare name such as "xdg-open"; a path containing a slash is used as it
    // is. Failure comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // pid is captured by value because the detached thread outlives this call. The exit status is
    // dropped: true means started, not succeeded.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool IsOpenableUrl(std::string_view url) {
    if (!url.starts_with("https://") && !url.starts_with("http://") &&
        !url.starts_with("market://"))
        return false;
    if (url.size() > 4096) return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

bool Device::HasVibrator() {
    const Vibrator& v = vibrator();
    return v.overridden && v.vibrate != nullptr;
}

void Device::Vibrate(int milliseconds) {
    const Vibrator& v = vibrator();
    if (v.overridden && v.vibrate) v.vibrate(milliseconds);
}

void Device::SetVibrator(std::function<void(int)> vibrate) {
    vibrator() = {true, std::move(vibrate)};
}

void Device::ResetVibrator() {
    vibrator() = {};
}

bool Device::IsAppInstalled(std::string_view package) {
    return AppProgram(package).has_value();
}

bool Device::LaunchApp(std::string_view package) {
    const std::optional<std::string> program = AppProgram(package);
    if (!program) return false;
    // The program path is the whole argument list, so a table entry cannot carry arguments: text
    // after a space is taken as part of the file name.
    if (SpawnProcess({*program})) return true;
    Debug::LogWarning("Could not start " + std::string(package) + " (" + *program + ")");
    return false;
}

bool Device::OpenURL(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Debug::LogWarning("Refusing to open an address that is not http, https or market");
        return false;
    }
    if (SpawnProcess({"xdg-open", std::string(url)})) return true;
    Debug::LogWarning("Could not open " + std::string(url) + " (xdg-open did not start)");
    return false;
}

void Device::SetSpawner(Spawner s) {
    spawner() = std::move(s);
}

void Device::ResetSpawner() {
    // An empty function tests false in SpawnProcess, which brings back the real process start.
    spawner() = nullptr;
}

}  // namespace vorx
