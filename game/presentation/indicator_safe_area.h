#pragma once
// IndicatorSafeArea: keeps the off-screen indicators readable. After the indicators have been
// placed on the screen edge it moves each one inside a safe margin (so its arrow and its label
// are never cut off by the edge), out of the HUD widgets it would cover (scoreboard, clock,
// kill counter, pause and fire controls), and apart from its neighbours, so stacked tanks read
// as separate arrows instead of one pile. Runs in LateUpdate, after the placement; applying it
// again to a placed set changes nothing. A presentation component: frames nobody draws skip it.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace vorx {

class IndicatorSafeArea final : public PresentationComponent {
public:
    /// Scene-set: the indicators (screen-space rectangles placed by their pivot).
    std::vector<Ref<RectTransform>> indicators;
    /// Scene-set: widgets no indicator may cover.
    std::vector<Ref<RectTransform>> keepOut;
    /// Margins from the screen edges, in screen pixels at the 720 x 1280 reference: left,
    /// right, bottom, top. Wide enough for the label under the arrow; the top one clears the
    /// band of clock, scoreboard and kill counter.
    float insetLeft = 86, insetRight = 86, insetBottom = 112, insetTop = 290;
    /// Clearance of an indicator's pivot from a keep-out widget: beside it (half the label's
    /// width), below it (half the arrow) and above it (the label hangs under the arrow).
    float clearSide = 84, clearBelow = 40, clearAbove = 92;
    /// Least distance between two indicators on a side edge (arrow over its two-line label) and
    /// on the top or bottom edge (the label's width).
    float spacingSide = 120;
    float spacingCap = 170;

    void LateUpdate() override;

private:
    std::vector<Vec2> m_points;   // scratch: screen positions of the shown indicators
    std::vector<int> m_shown;     // scratch: their indexes
    std::vector<Rect> m_keepOut;  // scratch: keep-out rectangles on the screen
};

}  // namespace vorx
