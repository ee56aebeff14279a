#include "platform/core/math.h"

#include <algorithm>

namespace cb {

Quat Quat::axisAngle(Vec3 axis, float degrees) {
    const Vec3 a = normalized(axis);
    if (a == Vec3{})
        return identity();  // no axis, no turn (and no stretching non-unit result)
    const float half = degrees * kDegToRad * 0.5f;
    const float s = std::sin(half);
    return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

Quat Quat::euler(Vec3 d) {
    return axisAngle(Vec3::up(), d.y) * axisAngle(Vec3::right(), d.x) *
           axisAngle(Vec3::forward(), d.z);
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = normalized(forward);
    if (length(f) < 1e-6f)
        return identity();
    Vec3 r = cross(up, f);
    if (length(r) < 1e-6f)
        r = cross(Vec3::forward(), f);
    r = normalized(r);
    const Vec3 u = cross(f, r);
    // Columns r, u, f form the rotation matrix.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q;
}

Quat Quat::facing(Vec3 f) {
    const float h = std::sqrt(f.x * f.x + f.z * f.z);  // length on the ground
    // Level, as roads mostly are: the root of h * h is h itself in binary floating point
    // (away from overflow and underflow), so the pitch below comes to exactly (1, -f.y)
    // and needs no roots or divisions.
    const bool level = f.y == 0 && h >= 1e-18f && h <= 1e18f;
    float len = h;
    if (!level) {
        len = std::sqrt(h * h + f.y * f.y);
        if (!(h > 1e-6f * len) || !std::isfinite(len))
            return lookRotation(f, Vec3::up());  // straight up or down, or not a direction
    }
    // Half of an angle with cosine c and sine s points along (1 + c, s), or along
    // (s, 1 - c) where c is near -1 and the first form cancels; both scaled here by the
    // length they share, and signed so the half-angle's cosine is not negative.
    float cy = h + f.z, sy = f.x;  // yaw: cosine f.z / h, sine f.x / h
    if (f.z < 0) {
        cy = std::fabs(f.x);
        sy = f.x < 0 ? -(h - f.z) : h - f.z;
    }
    const float ny = std::sqrt(cy * cy + sy * sy);
    cy /= ny;
    sy /= ny;
    float cx = 1, sx = -f.y;  // pitch: cosine h / len (never negative), sine -f.y / len
    if (!level) {
        cx = len + h;
        const float nx = std::sqrt(cx * cx + sx * sx);
        cx /= nx;
        sx /= nx;
    }
    // The yaw about y times the pitch about x, multiplied out.
    return {cy * sx, sy * cx, -sy * sx, cy * cx};
}

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0)
        r += 360.0f;
    if (r >= 360.0f)
        r -= 360.0f;
    return r;
}
}  // namespace

Vec3 Quat::eulerAngles() const {
    // Inverse of euler(): q = Ry * Rx * Rz, read from the rotation matrix. The pitch comes
    // from atan2 of sine and cosine, which stays precise near +-90 degrees; only where
    // the cosine vanishes are yaw and roll one angle, and it all goes to yaw.
    const float m12 = 2.0f * (y * z - w * x);
    const float m10 = 2.0f * (x * y + w * z);
    const float m11 = 1.0f - 2.0f * (x * x + z * z);
    const float m02 = 2.0f * (x * z + w * y);
    const float m22 = 1.0f - 2.0f * (x * x + y * y);
    const float cosX = std::sqrt(m10 * m10 + m11 * m11);
    const float ex = std::atan2(-m12, cosX);
    float ey, ez;
    if (cosX > 1e-6f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        const float m00 = 1.0f - 2.0f * (y * y + z * z);
        const float m20 = 2.0f * (x * z - w * y);
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    return {wrap360(ex * kRadToDeg), wrap360(ey * kRadToDeg), wrap360(ez * kRadToDeg)};
}

float angleBetween(Quat a, Quat b) {
    // From the relative rotation through atan2: acos of the dot product loses most of
    // its precision for nearly equal rotations.
    const Quat d = a.inverse() * b;
    const float v = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0f * std::atan2(v, std::fabs(d.w)) * kRadToDeg;
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        return {r.x / n, r.y / n, r.z / n, r.w / n};
    }
    const float theta = std::acos(d);
    const float sa = std::sin((1 - t) * theta) / std::sin(theta);
    const float sb = std::sin(t * theta) / std::sin(theta);
    return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb};
}

}  // namespace cb
