// The arithmetic of placed sounds: attenuation, panning, the listener's hearing point, pitch.

#include "engine/audio/spatial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorx {
namespace {

TEST(AudioSpatial, DistanceGainFallsFromMinToMax) {
    struct Case {
        float distance, expected;
    };
    // minDistance 10, maxDistance 50: full level inside 10, min/d faded linearly to 0 at 50.
    const Case cases[] = {
        {0, 1},
        {10, 1},
        {20, 0.5f * 0.75f},
        {40, 0.25f * 0.25f},
        {50, 0},
        {80, 0},
        {49.9f, 10 / 49.9f * (0.1f / 40)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceGain(c.distance, 10, 50), c.expected, 1e-5f) << c.distance;
    // Never louder for farther away.
    float last = 1;
    for (float d = 0; d < 60; d += 0.5f) {
        const float g = DistanceGain(d, 10, 50);
        EXPECT_LE(g, last + 1e-6f) << d;
        last = g;
    }
}

TEST(AudioSpatial, PanGainsKeepTheCentreFullAndSilenceTheFarSide) {
    float l = 0, r = 0;
    PanGains(0, l, r);
    EXPECT_FLOAT_EQ(l, 1);
    EXPECT_FLOAT_EQ(r, 1);
    PanGains(1, l, r);
    EXPECT_EQ(l, 0);
    EXPECT_FLOAT_EQ(r, 1);
    PanGains(-1, l, r);
    EXPECT_FLOAT_EQ(l, 1);
    EXPECT_EQ(r, 0);
    // Half right: the right side stays full, the left one drops; out-of-range pans clamp.
    PanGains(0.5f, l, r);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_NEAR(l, 0.5412f, 1e-3f);  // sqrt(2) cos(3 pi / 8)
    PanGains(7, l, r);
    EXPECT_EQ(l, 0);
}

TEST(AudioSpatial, SpatializePansByTheListenersRight) {
    ListenerPose ear;  // at the origin, right = +x
    const SpatialMix right = Spatialize(ear, {20, 0, 0}, 10, 50);
    EXPECT_FLOAT_EQ(right.pan, 1);
    EXPECT_GT(right.right, 0.99f);
    EXPECT_LT(right.left, 0.01f);
    const SpatialMix left = Spatialize(ear, {-20, 0, 0}, 10, 50);
    EXPECT_FLOAT_EQ(left.pan, -1);
    EXPECT_GT(left.left, 0.99f);
    // Straight ahead is centred; right beside the ear the pan is gentle, not a jump to one side.
    EXPECT_NEAR(Spatialize(ear, {0, 0, 30}, 10, 50).pan, 0, 1e-6f);
    EXPECT_NEAR(Spatialize(ear, {2, 0, 0}, 10, 50).pan, 0.2f, 1e-6f);
    // A listener turned around hears the same place on its other side.
    ListenerPose turned;
    turned.right = {-1, 0, 0};
    EXPECT_FLOAT_EQ(Spatialize(turned, {20, 0, 0}, 10, 50).pan, -1);
    EXPECT_EQ(Spatialize(ear, {0, 0, 60}, 10, 50).gain, 0);
}

TEST(AudioSpatial, HearingPoseIsWhereTheViewMeetsTheGround) {
    // A camera 11 up and 11 back looking 45 degrees down hears from the point it looks at.
    const Vec3 forward = Vec3{0, -1, 1}.normalized();
    const ListenerPose pose = HearingPose({5, 11, -11}, forward, {1, 0, 0}, true, 0);
    EXPECT_NEAR(pose.position.x, 5, 1e-4f);
    EXPECT_NEAR(pose.position.y, 0, 1e-4f);
    EXPECT_NEAR(pose.position.z, 0, 1e-4f);
    // Looking up, or asked not to: the camera's own place.
    const ListenerPose up = HearingPose({0, 5, 0}, {0, 1, 0}, {1, 0, 0}, true, 0);
    EXPECT_FLOAT_EQ(up.position.y, 5);
    const ListenerPose own = HearingPose({0, 5, 0}, forward, {1, 0, 0}, false, 0);
    EXPECT_FLOAT_EQ(own.position.y, 5);
    // A rolled camera still hears left and right in the ground plane.
    const ListenerPose rolled = HearingPose({0, 5, 0}, forward, Vec3{1, 0.5f, 0}, true, 0);
    EXPECT_NEAR(rolled.right.x, 1, 1e-5f);
    EXPECT_NEAR(rolled.right.y, 0, 1e-6f);
}

TEST(AudioSpatial, PitchRoundsToSemitonesWithinTwoOctaves) {
    struct Case {
        float pitch;
        int semitones;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{1, 0},    {2, 12},      {0.5f, -12}, {1.06f, 1}, {1.5f, 7}, {4, 24},
                          {100, 24}, {0.01f, -24}, {0, 0},      {-3, 0},    {nan, 0},  {inf, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(PitchToSemitones(c.pitch), c.semitones) << c.pitch;
}

}  // namespace
}  // namespace vorx
