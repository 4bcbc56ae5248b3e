#include "engine/io/device.h"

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

}  // namespace vorx
