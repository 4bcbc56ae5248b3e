#pragma once
// Easing curves: map a tween's linear progress (0..1) to the share of the way its value has
// travelled. Every curve starts at 0 and ends at exactly 1; the Back curves overshoot in between.

namespace vorx {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,  // the default: fast start, gentle stop
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,   // pulls back below 0 before moving
    OutBack,  // overshoots past 1 before settling
};

/// Value of curve `ease` at progress `t` (clamped to 0..1).
float EvaluateEase(Ease ease, float t);

}  // namespace vorx
