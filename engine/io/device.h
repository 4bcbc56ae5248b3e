#pragma once
// The device bridge: vibrator, other apps and addresses.
//
// Vibrator: on a desktop there is none unless a haptic device is found; tests install a fake.
//
// Other apps are known by package name. On a desktop, the installed ones are the entries of the
// setting "device.apps" — "package=program;package=program" — whose program exists (an
// absolute path, or a name found on PATH); any other package is not installed. Starting one
// runs its program as a separate process; this one stays open.
//
// Addresses open in the system's handler: on a desktop `xdg-open`, given the address as its one
// argument (never through a shell); on a phone, an intent. Only http, https and store
// ("market:") addresses are opened.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

class Device {
public:
    /// True when the device can vibrate.
    static bool HasVibrator();
    /// Vibrates for `milliseconds` (nothing without a vibrator).
    static void Vibrate(int milliseconds);

    /// Replaces the platform's vibrator (tests); `vibrate` null removes the vibrator.
    static void SetVibrator(std::function<void(int)> vibrate);
    /// Back to the platform's own vibrator.
    static void ResetVibrator();

    /// True when the app `package` is installed.
    static bool IsAppInstalled(std::string_view package);
    /// Starts the installed app `package`; false when it is not installed or did not start.
    static bool LaunchApp(std::string_view package);
    /// Opens `url` in the system's handler; false for a refused address or a failed start.
    static bool OpenURL(std::string_view url);

    /// Starts programs for LaunchApp and OpenURL: argv[0] is the program. The platform's own
    /// starts a process; tests install a recorder. Returns whether it started.
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;
    static void SetSpawner(Spawner spawner);
    static void ResetSpawner();
};

}  // namespace vorx
