#pragma once
// Opacity and input switches shared by everything below one object (fading panels and
// announcements). Plain data: the renderer multiplies alpha down the hierarchy, the event
// system reads the two flags.

#include "engine/core/component.h"

namespace vorx {

class Transform;

class CanvasGroup final : public Component {
public:
    /// Opacity of the whole group, 0 (invisible) to 1.
    float alpha = 1;
    /// Widgets below accept input.
    bool interactable = true;
    /// Widgets below catch presses (when false, presses pass through to what is behind).
    bool blocksRaycasts = true;

    /// False when an enabled group on `t` or above it switches input off (widgets ask this
    /// before they take a press).
    static bool AllowInteraction(const Transform* t);
};

}  // namespace vorx
