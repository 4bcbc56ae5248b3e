/*
 * Implements the longer vector, quaternion and angle routines behind the inline types. The
 * stepping functions measure the remaining distance or angle, return the target once the step
 * covers it, and otherwise go part of the way. Vector turning relies on AngleAxis, quaternion
 * turning on SlerpUnclamped.
 */
#include "engine/core/math.h"

namespace vorx {

Vec3 Vec3::MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float dist = d.magnitude();
    // The zero test matters only for a negative maxDelta, which otherwise moves away from the
    // target; it prevents a division by zero.
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

float Vec3::Angle(Vec3 a, Vec3 b) {
    float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    float d = Mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(d) * kRad2Deg;
}

Vec3 Vec3::RotateTowards(Vec3 current, Vec3 target, float maxRadians, float maxMagnitude) {
    float curLen = current.magnitude();
    float tgtLen = target.magnitude();
    if (curLen < 1e-6f || tgtLen < 1e-6f) return MoveTowards(current, target, maxMagnitude);
    Vec3 from = current / curLen;
    Vec3 to = target / tgtLen;
    float angle = std::acos(Mathf::Clamp(Dot(from, to), -1.0f, 1.0f));
    // From (0, 0, 2) to (4, 0, 0) with maxRadians pi/4 and maxMagnitude 1, the length becomes 3
    // and the direction turns 45 of 90 degrees, giving about (2.12, 0, 2.12).
    float newLen = Mathf::MoveTowards(curLen, tgtLen, maxMagnitude);
    if (angle <= maxRadians || angle < 1e-6f) return to * newLen;
    Vec3 axis = Cross(from, to);
    if (axis.sqrMagnitude() < 1e-12f) {
        // Opposite directions: pick any axis perpendicular to `from`.
        axis = Cross(from, std::fabs(from.y) < 0.99f ? Vec3::up() : Vec3::right());
    }
    Vec3 dir = Quat::AngleAxis(maxRadians * kRad2Deg, axis) * from;
    return dir * newLen;
}

namespace detail {
void SinCos(float radians, float& s, float& c) {
    s = std::sin(radians);
    c = std::cos(radians);
}
}  // namespace detail

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    if (f.sqrMagnitude() < 1e-12f) return identity();
    Vec3 r = Vec3::Cross(up, f).normalized();
    if (r.sqrMagnitude() < 1e-12f) {
        // Looking straight along `up`: any right vector will do.
        r = Vec3::Cross(Vec3::forward(), f).normalized();
        // Reached when forward and up both lie along z, so neither cross product gives a
        // direction.
        if (r.sqrMagnitude() < 1e-12f) r = Vec3::right();
    }
    Vec3 u = Vec3::Cross(f, r);
    // Rotation matrix with columns r, u, f -> quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch divides by four times a component that is not near zero. Half a turn of yaw has
    // trace -1 and m11 = 1, so the third branch gives s = 4 and y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quat Quat::SlerpUnclamped(Quat a, Quat b, float t) {
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping b picks the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Here sinTheta nears zero, so a normalized straight blend replaces the division by it.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.normalized();
    }
    float theta = std::acos(d);
    float sinTheta = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / sinTheta;
    float wb = std::sin(t * theta) / sinTheta;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

float Quat::Angle(Quat a, Quat b) {
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // The dot is the cosine of half the angle. Differences under about 0.16 degrees report exactly
    // 0, which makes RotateTowards snap to its target.
    return d > 1.0f - 0.000001f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat Quat::RotateTowards(Quat from, Quat to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Vec3 Quat::eulerAngles() const {
    // Inverse of Euler(): rotation = Ry * Rx * Rz.
    Quat q = normalized();
    float sinX = 2.0f * (q.w * q.x - q.y * q.z);
    sinX = Mathf::Clamp(sinX, -1.0f, 1.0f);
    float ex, ey, ez;
    // Within about 0.8 degrees of vertical, x snaps to 90 or 270: Euler(90, 50, 20) reads back as
    // about (90, 30, 0).
    if (std::fabs(sinX) > 0.9999f) {
        // Gimbal lock: fold the roll into the yaw.
        ex = std::copysign(kPi / 2, sinX);
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        ez = 0;
    } else {
        ex = std::asin(sinX);
        ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    auto wrap = [](float deg) {
        deg = std::fmod(deg, 360.0f);
        if (deg < 0) deg += 360.0f;
        // Adding 360 to a tiny negative such as -1e-6 rounds to 360 itself, which must become 0.
        if (deg >= 360.0f) deg -= 360.0f;
        return deg;
    };
    return {wrap(ex * kRad2Deg), wrap(ey * kRad2Deg), wrap(ez * kRad2Deg)};
}

namespace Mathf {
float DeltaAngle(float current, float target) {
    // From 350 to 10 the raw difference is -340, which becomes 20.
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}
float LerpAngle(float a, float b, float t) {
    // The result is not wrapped: LerpAngle(350, 10, 1) gives 370.
    return a + DeltaAngle(a, b) * Clamp01(t);
}
}  // namespace Mathf

}  // namespace vorx
