#include "game/presentation/indicator_safe_area.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace vorx {
namespace {

// The direction along the screen edge an indicator at `p` can slide: vertical on the side
// edges, horizontal on the top and bottom ones.
Vec2 Tangent(Vec2 p, const Rect& safe) {
    const float side = std::min(p.x - safe.x, safe.x + safe.width - p.x);
    const float cap = std::min(p.y - safe.y, safe.y + safe.height - p.y);
    return side <= cap ? Vec2{0, 1} : Vec2{1, 0};
}

Vec2 ClampInto(Vec2 p, const Rect& r) {
    return {std::clamp(p.x, r.x, r.x + r.width), std::clamp(p.y, r.y, r.y + r.height)};
}

}  // namespace

void IndicatorSafeArea::LateUpdate() {
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    if (w <= 0 || h <= 0) return;
    // Margins scale with the interface (laid out for 720 x 1280).
    const float k = std::min(w / 720.0f, h / 1280.0f);
    Rect safe{insetLeft * k, insetBottom * k, w - (insetLeft + insetRight) * k,
              h - (insetBottom + insetTop) * k};
    if (safe.width <= 0 || safe.height <= 0) return;

    m_keepOut.clear();
    for (const Ref<RectTransform>& r : keepOut) {
        UiFrame f;
        const RectTransform* rect = r.get();
        if (!rect || !rect->gameObject()->activeInHierarchy() ||
            !RectTransformUtility::FrameOf(rect, f))
            continue;
        // An indicator is its arrow with the label under it: it clears a widget when its pivot
        // stays this far out on each side.
        const Rect s = f.ScreenRect();
        const float side = clearSide * k, below = clearBelow * k, above = clearAbove * k;
        m_keepOut.push_back(
            {s.x - side, s.y - below, s.width + 2 * side, s.height + below + above});
    }

    m_points.clear();
    m_shown.clear();
    for (size_t i = 0; i < indicators.size(); ++i) {
        const RectTransform* rect = indicators[i].get();
        if (!rect || !rect->gameObject()->activeInHierarchy()) continue;
        m_points.push_back(RectTransformUtility::PivotScreenPoint(rect));
        m_shown.push_back(static_cast<int>(i));
    }
    if (m_points.empty()) return;

    auto settle = [&](Vec2 p) {
        p = ClampInto(p, safe);
        // Out of every keep-out widget, along the edge, to its nearer side (widgets may touch:
        // a few rounds).
        for (int round = 0; round < 3; ++round)
            for (const Rect& r : m_keepOut) {
                if (!r.Contains(p)) continue;
                const Vec2 t = Tangent(p, safe);
                if (t.y != 0) {
                    const float below = r.y, above = r.y + r.height;
                    const bool up = (above - p.y <= p.y - below && above <= safe.y + safe.height) ||
                                    below < safe.y;
                    p.y = up ? above : below;
                } else {
                    const float left = r.x, right = r.x + r.width;
                    const bool toRight =
                        (right - p.x <= p.x - left && right <= safe.x + safe.width) ||
                        left < safe.x;
                    p.x = toRight ? right : left;
                }
            }
        return ClampInto(p, safe);
    };
    for (Vec2& p : m_points)
        p = settle(p);
    // Spread neighbours apart along the edge; a few passes settle a pile of any size.
    for (int pass = 0; pass < 12; ++pass) {
        bool moved = false;
        for (size_t a = 0; a < m_points.size(); ++a)
            for (size_t b = a + 1; b < m_points.size(); ++b) {
                Vec2& pa = m_points[a];
                Vec2& pb = m_points[b];
                const Vec2 d = pb - pa;
                const float dist = d.magnitude();
                const Vec2 t = Tangent(pa, safe);
                const float gap = (t.y != 0 ? spacingSide : spacingCap) * k;
                if (dist >= gap) continue;
                float along = d.x * t.x + d.y * t.y;
                if (std::fabs(along) < 1e-3f)
                    along = a < b ? 1.0f : -1.0f;  // same spot: a fixed order
                const float push = (gap - dist) * 0.5f + 0.5f;
                const Vec2 step{t.x * push, t.y * push};
                if (along > 0) {
                    pa = settle(pa - step);
                    pb = settle(pb + step);
                } else {
                    pa = settle(pa + step);
                    pb = settle(pb - step);
                }
                moved = true;
            }
        if (!moved) break;
    }

    for (size_t j = 0; j < m_points.size(); ++j) {
        RectTransform* rect = indicators[static_cast<size_t>(m_shown[j])].get();
        UiFrame f;
        if (!RectTransformUtility::FrameOf(rect, f) || f.scale.x == 0 || f.scale.y == 0) continue;
        // The frame's scale includes the rectangle's own; its parent's is what moves it.
        const Vec3 own = rect->transform()->localScale();
        const float sx = own.x != 0 ? f.scale.x / own.x : f.scale.x;
        const float sy = own.y != 0 ? f.scale.y / own.y : f.scale.y;
        const Vec2 delta = m_points[j] - f.origin;
        if (std::fabs(delta.x) < 0.01f && std::fabs(delta.y) < 0.01f) continue;
        rect->anchoredPosition.x += delta.x / sx;
        rect->anchoredPosition.y += delta.y / sy;
    }
}

}  // namespace vorx
