#pragma once
// Starting and stopping tweens from game code:
//
//   Tweens::Scale(transform(), Vec3{2, 2, 2}, 0.5f).SetDelay(0.1f).OnComplete([this] { ... });
//   Tweens::Fill(bar, 0.8f, 1.5f).SetUpdate(true);   // moves while game time is stopped
//   Tweens::Kill(cameraTransform);
//
// Every tween moves its value from wherever it is when the tween starts (after its delay) to the
// given end, which it reaches exactly. Targets are held weakly: a tween whose target is
// destroyed ends silently, without its OnComplete. Tweens run in the engine's tween stage
// (after Update and routines), in the order they were made, so a newer tween on the same value
// wins. A TweenSystem must be installed (see tween_system.h).

#include <functional>

#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace vorx {

class CanvasGroup;
class Image;
class Object;
class RectTransform;
class Text;
class Transform;

class Tweens {
public:
    /// Local scale to `to` over `duration` seconds.
    static Tween Scale(Transform* target, Vec3 to, float duration);
    /// Local scale to (to, to, to) over `duration` seconds.
    static Tween Scale(Transform* target, float to, float duration);
    /// World position to `to` over `duration` seconds.
    static Tween Move(Transform* target, Vec3 to, float duration);
    /// Local position to `to` over `duration` seconds.
    static Tween LocalMove(Transform* target, Vec3 to, float duration);
    /// Local rotation to the Euler angles `toDegrees` over `duration` seconds, the short way.
    static Tween LocalRotate(Transform* target, Vec3 toDegrees, float duration);
    /// Anchored x of a rectangle to `to` (canvas pixels); y is left alone.
    static Tween AnchorPosX(RectTransform* target, float to, float duration);
    /// Anchored position of a rectangle to `to` (canvas pixels).
    static Tween AnchorPos(RectTransform* target, Vec2 to, float duration);
    /// Fill amount of an image to `to` (0..1).
    static Tween Fill(Image* target, float to, float duration);
    /// Opacity of a canvas group to `to` (0..1).
    static Tween Fade(CanvasGroup* target, float to, float duration);
    /// Alpha of a text's colour to `to` (0..1).
    static Tween Fade(Text* target, float to, float duration);
    /// Shakes the local rotation for `duration` seconds and returns it exactly to where it was.
    /// `strength`: largest swing in degrees; `vibrato`: swings per second (at least two in
    /// all); `randomness`: degrees (0..180) by which each swing may turn away from the
    /// opposite of the last; `fadeOut`: swings shrink towards the end.
    static Tween ShakeRotation(Transform* target, float duration, float strength = 90,
                               int vibrato = 10, float randomness = 90, bool fadeOut = true);
    /// Any float: `getter` is read when the tween starts, `setter` gets every new value.
    /// `target` (may be null) ties the tween to an object: it ends silently when the object is
    /// destroyed and Kill(target) finds it.
    static Tween To(Object* target, std::function<float()> getter,
                    std::function<void(float)> setter, float to, float duration);

    /// Kills every tween of `target` (of any of its components when it is a GameObject).
    /// With `complete` each jumps to its end and its OnComplete runs; tweens those callbacks
    /// start live on. Returns how many were killed.
    static int Kill(Object* target, bool complete = false);
    /// Restarts every tween of `target` (as Kill matches them). Returns how many.
    static int Restart(Object* target);
    /// True when a tween of `target` (as Kill matches them) is waiting or moving.
    static bool IsTweening(Object* target);
};

}  // namespace vorx
