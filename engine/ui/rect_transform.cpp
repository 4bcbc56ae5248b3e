/*
 * Turns anchors, pivot and offsets into a rectangle: RectIn takes the size from SizeIn and the
 * pivot's place from PivotIn, then steps back from the pivot to the minimum corner.
 */
#include "engine/ui/rect_transform.h"

namespace vorx {

Vec2 RectTransform::SizeIn(Vec2 parentSize) const {
    // Anchors at 0.25 and 0.75 in a parent 400 wide, with sizeDelta.x of -20, give 0.5 * 400 - 20
    // = 180.
    return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
            (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

Vec2 RectTransform::PivotIn(const Rect& parentRect) const {
    // The anchor point is the pivot's share of the way across the anchors' span.
    Vec2 lo{parentRect.x + parentRect.width * anchorMin.x,
            parentRect.y + parentRect.height * anchorMin.y};
    Vec2 hi{parentRect.x + parentRect.width * anchorMax.x,
            parentRect.y + parentRect.height * anchorMax.y};
    return Vec2{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y} + anchoredPosition;
}

Rect RectTransform::RectIn(const Rect& parentRect) const {
    Vec2 size = SizeIn(parentRect.size());
    Vec2 at = PivotIn(parentRect);
    return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

}  // namespace vorx
