#include "game/frontend/maintainer.h"

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/io/device.h"
#include "game/match/global.h"

namespace vorx {

void Maintainer::Awake() {
    Instance = this;
    isVibrationSupporting = Device::HasVibrator();
    UpdateSwitchVibration();
}

void Maintainer::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void Maintainer::Vibrate() {
    if (isVibrationSupporting && isVibrationON) Device::Vibrate(100);
}

void Maintainer::Loading(bool willOpen) {
    if (loadingPopup) loadingPopup->SetActive(willOpen);
}

void Maintainer::UpdateSwitchVibration() { isVibrationON = Global::vibration() == 1; }

std::string Maintainer::PlaceStringifier(std::string_view number) {
    std::string s(number);
    auto n = fmt::ParseInt64(number);
    // Text that is not a number has no place.
    if (!n || s.empty()) return "NONE";
    if (*n >= 11 && *n <= 19) return s + "th";
    switch (s.back()) {
        case '1': return s + "st";
        case '2': return s + "nd";
        case '3': return s + "rd";
        case '0': return *n < 10 ? "NONE" : s + "th";
        default: return s + "th";
    }
}

}  // namespace vorx
