#pragma once
// The device bridge: vibrator, installed apps and store pages. On a desktop there is no vibrator
// unless a haptic device is found; tests install a fake.

#include <functional>
#include <string>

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
};

}  // namespace vorx
