// Trigger-volume shapes in world space and the exact overlap tests between them.
// Touching counts as overlap. Rotations are unit quaternions (a non-unit one is
// normalised; a zero one is invalid). The tests assume valid shapes (see isValid).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <variant>

#include "platform/core/math.h"

namespace cb {

// Oriented box: centre, rotation of its local axes, half the size along each local axis.
struct Obb {
    Vec3 center;
    Quat rotation;
    Vec3 halfExtents;
};

struct Sphere {
    Vec3 center;
    float radius = 0;
};

using Shape = std::variant<Obb, Sphere>;

// A box with its axes worked out once, for many tests against it: the columns of its
// rotation matrix, unit length for a unit rotation.
struct BoxFrame {
    Vec3 center;
    Vec3 axis[3];
    Vec3 halfExtents;
};
BoxFrame frameOf(const Obb& box);

// Axis-aligned bounds; `min <= max` on every axis for valid shapes.
struct Aabb {
    Vec3 min, max;
};

// Coordinates and sizes must stay within this, so bounds never overflow.
constexpr float kMaxShapeCoordinate = 1e8f;

// Finite, within kMaxShapeCoordinate, non-negative sizes, non-zero rotation.
bool isValid(const Shape& shape);
// Inline, as it is checked for every moving sphere at every step: the four numbers are
// compared at once against their ranges. A bound that holds is finite too: NaN and
// infinities fail the comparisons.
inline bool isValid(const Sphere& sphere) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    constexpr float m = kMaxShapeCoordinate;
    const Floats v = {sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius};
    const Ints in = (v >= Floats{-m, -m, -m, 0}) & (v <= Floats{m, m, m, m});
    // Every lane true (all bits set) when both halves are.
    uint64_t low, high;
    std::memcpy(&low, &in, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&in) + sizeof low, sizeof high);
    return (low & high) == ~uint64_t{0};
}

Aabb bounds(const Shape& shape);
Aabb bounds(const Obb& box);
inline Aabb bounds(const Sphere& sphere) {
    const Vec3 r{sphere.radius, sphere.radius, sphere.radius};
    return {sphere.center - r, sphere.center + r};
}
Aabb bounds(const BoxFrame& box);

// Closed intervals: boxes that share a face, edge or corner overlap.
inline bool overlaps(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

bool overlaps(const Sphere& a, const Sphere& b);
// Closest point of the box to the sphere centre.
bool overlaps(const Sphere& a, const Obb& b);
// Separating axes: 3 face axes of each box and the 9 edge-edge cross products. Nearly
// parallel edges give a near-zero cross axis; a small slack keeps that from separating.
bool overlaps(const Obb& a, const Obb& b);
bool overlaps(const Shape& a, const Shape& b);
// The same tests on boxes whose axes are known; the results are those of the Obb forms.
bool overlaps(const Sphere& a, const BoxFrame& b);
bool overlaps(const BoxFrame& a, const BoxFrame& b);

}  // namespace cb
