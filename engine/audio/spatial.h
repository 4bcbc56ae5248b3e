#pragma once
// The arithmetic of placed sounds, apart from the mixer so it can be checked on its own: where
// the listener hears from, how loud a sound is at a distance, and how it splits between the
// left and right speakers.

#include "engine/core/math.h"

namespace vorx {

/// Where the listener hears from and which way is its right (unit length).
struct ListenerPose {
    Vec3 position;
    Vec3 right = Vec3::right();
};

/// How a sound at some place reaches the listener.
struct SpatialMix {
    /// Distance attenuation, 0..1.
    float gain = 1;
    /// -1 (all left) .. 1 (all right).
    float pan = 0;
    /// Speaker gains, 0..1: 1 and 1 in the centre, 0 and 1 at the right edge.
    float left = 1;
    float right = 1;
};

/// The pose of a listener on a camera at `position` looking along `forward` with `right` to its
/// side. With `onGround` the listener hears from where the view meets the plane y = `groundY`
/// (the middle of a top-down view), so sounds beside the followed tank are as loud whatever the
/// camera's height; a view that does not point down hears from the camera itself.
ListenerPose HearingPose(Vec3 position, Vec3 forward, Vec3 right, bool onGround, float groundY);

/// Attenuation at `distance` (world units): 1 up to `minDistance`, then falling as
/// minDistance / distance and faded linearly to 0 at `maxDistance`; 0 beyond it.
float DistanceGain(float distance, float minDistance, float maxDistance);

/// Speaker gains for `pan` (-1..1): constant power, raised so a centred sound plays at full
/// level on both sides; `left` and `right` are each 0..1.
void PanGains(float pan, float& left, float& right);

/// Attenuation and panning of a sound at `source`. The pan is the source's offset along the
/// listener's right, relative to its distance but never sharper than over `minDistance`, so a
/// sound right beside the listener does not jump from side to side.
SpatialMix Spatialize(const ListenerPose& listener, Vec3 source, float minDistance,
                      float maxDistance);

/// A playback rate as whole semitones (pitch 2 = +12), limited to two octaves either way; a
/// pitch of 0 or less counts as 1.
int PitchToSemitones(float pitch);

}  // namespace vorx
