/*
 * Checks box and sphere volumes, works out their axis-aligned bounds and decides whether two of
 * them overlap. The Obb forms turn a box into a BoxFrame and pass it on, so a caller that keeps
 * the frame gets the same answer without rebuilding it. The Shape forms choose the concrete
 * overload through std::visit. No state is kept, and only isValid judges its input, so it has to
 * pass before the other functions are relied on.
 */
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cb {
namespace {

float component(Vec3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

bool finiteWithin(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

bool validPoint(Vec3 p) {
    return finiteWithin(p.x, kMaxShapeCoordinate) && finiteWithin(p.y, kMaxShapeCoordinate) &&
           finiteWithin(p.z, kMaxShapeCoordinate);
}

// Zero passes, so a box may be flat and a sphere a single point.
bool validSize(float v) {
    return finiteWithin(v, kMaxShapeCoordinate) && v >= 0;
}

// n is the squared length, so a length up to about 1e-6 is refused. Components near 1e20 are
// finite, but their squares overflow, which isfinite catches.
bool validRotation(const Quat& q) {
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::isfinite(n) && n > 1e-12f;
}

// Added to every |R[i][j]| so that a near-zero cross axis (parallel edges) cannot
// report a separation that comes from rounding alone.
constexpr float kParallelSlack = 1e-6f;

}  // namespace

BoxFrame frameOf(const Obb& box) {
    // The columns of the rotation matrix; works for non-unit quaternions.
    const Quat& q = box.rotation;
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length does the normalising without a square root: (0, 0, 2, 2)
    // gives n = 8, s = 0.25, zz = wz = 1 and so axis[0] = (0, 1, 0), a quarter turn about z.
    const float s = 2.0f / n;
    const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    return {box.center,
            {{1 - yy - zz, xy + wz, xz - wy}, {xy - wz, 1 - xx - zz, yz + wx}, {xz + wy, yz - wx, 1 - xx - yy}},
            box.halfExtents};
}

bool isValid(const Shape& shape) {
    if (const auto* box = std::get_if<Obb>(&shape)) {
        return validPoint(box->center) && validRotation(box->rotation) &&
               validSize(box->halfExtents.x) && validSize(box->halfExtents.y) &&
               validSize(box->halfExtents.z);
    }
    const Sphere& sphere = std::get<Sphere>(shape);
    return validPoint(sphere.center) && validSize(sphere.radius);
}

Aabb bounds(const Obb& box) {
    return bounds(frameOf(box));
}

Aabb bounds(const BoxFrame& a) {
    const Vec3 h = a.halfExtents;
    // The farthest corner along a world axis adds up the reach of all three box axes, whatever
    // their signs: half extents (3, 1, 1) after a quarter turn about z give (1, 3, 1).
    const Vec3 extent{
        std::fabs(a.axis[0].x) * h.x + std::fabs(a.axis[1].x) * h.y + std::fabs(a.axis[2].x) * h.z,
        std::fabs(a.axis[0].y) * h.x + std::fabs(a.axis[1].y) * h.y + std::fabs(a.axis[2].y) * h.z,
        std::fabs(a.axis[0].z) * h.x + std::fabs(a.axis[1].z) * h.y + std::fabs(a.axis[2].z) * h.z};
    return {a.center - extent, a.center + extent};
}

Aabb bounds(const Shape& shape) {
    return std::visit([](const auto& s) { return bounds(s); }, shape);
}

bool overlaps(const Sphere& a, const Sphere& b) {
    const Vec3 d = b.center - a.center;
    const float r = a.radius + b.radius;
    return dot(d, d) <= r * r;
}

bool overlaps(const Sphere& a, const Obb& b) {
    return overlaps(a, frameOf(b));
}

bool overlaps(const Sphere& a, const BoxFrame& b) {
    const Vec3 d = a.center - b.center;
    float distSq = 0;
    for (int i = 0; i < 3; ++i) {
        const float p = dot(d, b.axis[i]);
        const float e = component(b.halfExtents, i);
        // Zero while the centre lies between the two faces, so a centre inside the box overlaps
        // even with radius 0. With p = 5 and e = 3 it is 2. std::clamp needs -e <= e, hence no
        // negative sizes.
        const float outside = p - std::clamp(p, -e, e);
        distSq += outside * outside;
    }
    return distSq <= a.radius * a.radius;
}

bool overlaps(const Obb& a, const Obb& b) {
    return overlaps(frameOf(a), frameOf(b));
}

bool overlaps(const BoxFrame& axA, const BoxFrame& axB) {
    const BoxFrame& a = axA;
    const BoxFrame& b = axB;
    const float ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};

    // B's axes and the centre offset, expressed in A's frame.
    float r[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = dot(axA.axis[i], axB.axis[j]);
            // The slack widens only the projected radii, not the distances, so rounding errs
            // towards overlap.
            absR[i][j] = std::fabs(r[i][j]) + kParallelSlack;
        }
    }
    const Vec3 d = b.center - a.center;
    const float t[3] = {dot(d, axA.axis[0]), dot(d, axA.axis[1]), dot(d, axA.axis[2])};

    for (int i = 0; i < 3; ++i) {  // A's face axes
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        // One separating axis proves the boxes apart, so the first one found ends the test.
        if (std::fabs(t[i]) > ea[i] + rb)
            return false;
    }
    for (int j = 0; j < 3; ++j) {  // B's face axes
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float dist = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(dist) > ra + eb[j])
            return false;
    }
    for (int i = 0; i < 3; ++i) {  // A_i x B_j
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            // The offset along the cross product, in A's frame: for i = 0 that axis is (0,
            // -r[2][j], r[1][j]). It is not normalised, as both sides of the comparison scale with
            // its length.
            const float dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(dist) > ra + rb)
                return false;
        }
    }
    return true;
}

bool overlaps(const Shape& a, const Shape& b) {
    return std::visit(
        [](const auto& x, const auto& y) -> bool {
            using X = std::decay_t<decltype(x)>;
            using Y = std::decay_t<decltype(y)>;
            // No overload takes a box before a sphere: unswapped, the call would convert both back
            // to Shape and recurse without end.
            if constexpr (std::is_same_v<X, Obb> && std::is_same_v<Y, Sphere>) {
                return overlaps(y, x);
            } else {
                return overlaps(x, y);
            }
        },
        a, b);
}

}  // namespace cb
