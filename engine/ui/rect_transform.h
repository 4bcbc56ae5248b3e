#pragma once
// The rectangle of a user-interface object, added next to its Transform.
//
// Plain data for the renderer and the event system: a rectangle is placed inside its parent's
// rectangle by two anchors (fractions of the parent), a pivot (fraction of its own size), an
// offset of the pivot from the anchor point and a size added to the anchors' span. Units are
// canvas pixels (screen pixels divided by the canvas scale factor).

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

/// Axis-aligned rectangle: `x`, `y` the minimum corner, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const Rect&) const = default;

    /// Lower-left corner.
    constexpr Vec2 min() const { return {x, y}; }
    /// Upper-right corner.
    constexpr Vec2 max() const { return {x + width, y + height}; }
    /// Width and height.
    constexpr Vec2 size() const { return {width, height}; }
    /// Middle point.
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// True when `p` lies inside or on the border.
    constexpr bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
};

class RectTransform final : public Component {
public:
    /// Lower-left anchor, as a fraction of the parent rectangle.
    Vec2 anchorMin{0.5f, 0.5f};
    /// Upper-right anchor, as a fraction of the parent rectangle.
    Vec2 anchorMax{0.5f, 0.5f};
    /// Point of the rectangle that anchoredPosition places, as a fraction of its own size.
    Vec2 pivot{0.5f, 0.5f};
    /// Offset of the pivot from the anchor point, in canvas pixels.
    Vec2 anchoredPosition;
    /// Size beyond the span of the anchors, in canvas pixels (the full size when the anchors
    /// meet in one point).
    Vec2 sizeDelta{100, 100};

    /// Size of the rectangle inside a parent of `parentSize`.
    Vec2 SizeIn(Vec2 parentSize) const;
    /// The rectangle in the parent's space, given the parent's rectangle in that same space.
    Rect RectIn(const Rect& parentRect) const;
    /// Position of the pivot in the parent's space, given the parent's rectangle.
    Vec2 PivotIn(const Rect& parentRect) const;
};

}  // namespace vorx
