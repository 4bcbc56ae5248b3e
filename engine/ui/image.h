#pragma once
// A tinted rectangle on a canvas, optionally filled only in part (progress bars, cooldown
// gauges). Plain data: the renderer draws it, the event system asks raycastTarget.
// Switching it off uses the component's own enabled flag (SetEnabled).

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

/// How a partial fill is cut.
enum class FillMethod {
    None,        // always drawn whole
    Horizontal,  // from the left edge
    Radial360,   // clockwise from the top
};

class Image final : public Component {
public:
    Color color = Color::white();
    /// Name of the picture drawn (empty: a plain tinted rectangle); the renderer resolves it.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    /// Catches presses for the event system.
    bool raycastTarget = true;

    /// Part of the image drawn, 0 (nothing) to 1 (whole).
    float fillAmount() const { return m_fillAmount; }
    /// Sets the fill, clamped to 0..1 (NaN reads as 0).
    void SetFillAmount(float value);

private:
    float m_fillAmount = 1;
};

}  // namespace vorx
