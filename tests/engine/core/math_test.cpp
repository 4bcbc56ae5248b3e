// The quaternion helpers the hot paths inline must give the very bits the plain out-of-line
// computation gives: the simulation's results depend on them to the last bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/math.h"

namespace vorx {
namespace {

// The computations written out plainly, out of line, as the engine did them before they were
// inlined.
[[gnu::noinline]] Quat PlainNormalized(Quat q) {
    float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (m < 1e-12f) return Quat::identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

[[gnu::noinline]] Quat PlainAngleAxis(float deg, Vec3 axis) {
    Vec3 n = axis.normalized();
    float half = deg * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

[[gnu::noinline]] Quat PlainEuler(float xDeg, float yDeg, float zDeg) {
    Quat qx = PlainAngleAxis(xDeg, Vec3::right());
    Quat qy = PlainAngleAxis(yDeg, Vec3::up());
    Quat qz = PlainAngleAxis(zDeg, Vec3::forward());
    return qy * qx * qz;
}

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool SameBits(Quat a, Quat b) {
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z) &&
           Bits(a.w) == Bits(b.w);
}

::testing::AssertionResult Same(Quat actual, Quat expected) {
    if (SameBits(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
           << ") want (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
           << expected.w << ")";
}

// Random floats of every magnitude the game meets, and the awkward ones: signed zeros, values
// around the normalisation thresholds, whole degrees, huge angles.
std::vector<float> Samples() {
    std::vector<float> v = {0.0f,   -0.0f, 1.0f,   -1.0f,  1e-6f,  -1e-6f, 1e-13f,
                            1e-20f, 90.0f, -90.0f, 180.0f, 360.0f, 720.0f, 1e6f,
                            -1e6f,  0.5f,  1e-5f,  3e-6f,  45.0f,  -270.0f};
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
    std::uniform_int_distribution<int> exponent(-30, 10);
    for (int i = 0; i < 400; ++i) {
        v.push_back(unit(rng));
        v.push_back(degrees(rng));
        v.push_back(std::ldexp(unit(rng), exponent(rng)));
    }
    return v;
}

TEST(QuatMath, InlineHelpersGiveTheBitsOfThePlainComputation) {
    const std::vector<float> s = Samples();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const float a = s[i], b = s[(i * 7 + 3) % n], c = s[(i * 13 + 5) % n],
                    d = s[(i * 31 + 11) % n];
        const Quat q{a, b, c, d};
        EXPECT_TRUE(Same(q.normalized(), PlainNormalized(q))) << "normalized, sample " << i;
        const Vec3 axis{b, c, d};
        EXPECT_TRUE(Same(Quat::AngleAxis(a, axis), PlainAngleAxis(a, axis)))
            << "AngleAxis, sample " << i;
        EXPECT_TRUE(Same(Quat::Euler(a, b, c), PlainEuler(a, b, c))) << "Euler, sample " << i;
        EXPECT_TRUE(Same(Quat::Euler(Vec3{0, a, 0}), PlainEuler(0, a, 0)))
            << "yaw-only Euler, sample " << i;
    }
}

TEST(QuatMath, ConstantAxesGiveTheBitsOfARuntimeAxis) {
    // With the axis known at compile time the normalisation folds away; a turn must not change.
    volatile float one = 1.0f;
    const Vec3 up{0, one, 0}, right{one, 0, 0}, forward{0, 0, one};
    for (float deg : Samples()) {
        EXPECT_TRUE(Same(Quat::AngleAxis(deg, Vec3::up()), PlainAngleAxis(deg, up))) << deg;
        EXPECT_TRUE(Same(Quat::AngleAxis(deg, Vec3::right()), PlainAngleAxis(deg, right))) << deg;
        EXPECT_TRUE(Same(Quat::AngleAxis(deg, Vec3::forward()), PlainAngleAxis(deg, forward)))
            << deg;
    }
}

TEST(QuatMath, DegenerateInputsKeepTheirDocumentedResults) {
    // A zero axis normalises to nothing (no turn, only w); a zero quaternion to the identity.
    const Quat noAxis = Quat::AngleAxis(90, Vec3::zero());
    EXPECT_EQ(noAxis.x, 0.0f);
    EXPECT_EQ(noAxis.y, 0.0f);
    EXPECT_EQ(noAxis.z, 0.0f);
    EXPECT_TRUE(Same(Quat{0, 0, 0, 0}.normalized(), Quat::identity()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quat q = Quat::AngleAxis(nan, Vec3::up());
    EXPECT_TRUE(std::isnan(q.y) && std::isnan(q.w));
}

}  // namespace
}  // namespace vorx
