#pragma once
// BuildingUI: the strength bar of a building that survived a hit. It hides itself one second
// after it was shown; showing it again while it is still visible does not restart that second.

#include "engine/core/component.h"

namespace vorx {

class BuildingUI : public Component {
public:
    BuildingUI();

    /// Schedules "Disable" one second after the bar becomes active.
    void OnEnable() override;
    /// Hides the bar.
    void Disable();
};

}  // namespace vorx
