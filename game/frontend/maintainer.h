#pragma once
// Maintainer: the menu shell around matches. It publishes itself as Instance; tanks, the match
// controller and the profile setters reach the menu through it.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Maintainer : public Component {
public:
    /// The menu shell of the loaded scene; null before creation and after destruction.
    static inline Ref<Maintainer> Instance;

    void Awake() override;
    void OnDestroy() override;

    /// Ordinal of a place given as decimal digits: "1" -> "1st", "12" -> "12th", "0" -> "NONE".
    static std::string PlaceStringifier(std::string_view number);

    // Menu refreshes, asked for by the profile setters.
    void UpdateGameMode() {}
    void UpdateSwitchVibration() {}
    void UpdateTextUsername() {}
    void UpdateTextScore() {}
    void UpdateTextCoin() {}

    /// Shows or hides the loading popup (nothing when the scene has none).
    void Loading(bool willOpen);
};

}  // namespace vorx
