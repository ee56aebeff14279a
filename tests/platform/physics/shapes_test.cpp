// Exact overlap tests of boxes and spheres, their bounds and which shapes are valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/physics/shapes.h"
#include "shape_helpers.h"

namespace cb {
namespace {

using test::ball;
using test::box;

// One row of the table below. The name reaches the output only through SCOPED_TRACE, and a and b
// are tried in both orders, so a row needs no mirrored twin.
struct OverlapCase {
    const char* name;
    Shape a, b;
    bool expected;
};

TEST(ShapeOverlap, PairsOfEveryKind) {
    const Obb unit = box({0, 0, 0}, {1, 1, 1});
    // Touching counts as overlapping, so the rows that touch exactly expect true. Two pairs of
    // rows bracket a limit: a centre at 1.7 on each axis is 0.7 * sqrt 3 = 1.21 from the corner
    // (1, 1, 1), beyond the radius 1, while 1.5 gives 0.87. A box turned 45 degrees reaches sqrt 2
    // = 1.41 along x, so centred at 2.3 its corner comes to 0.89, inside the unit box, and at 2.5
    // only to 1.09.
    const OverlapCase cases[] = {
        {"spheres apart", ball({0, 0, 0}, 1), ball({2.5f, 0, 0}, 1), false},
        {"spheres touching", ball({0, 0, 0}, 1), ball({0, 2, 0}, 1), true},
        {"spheres overlapping", ball({0, 0, 0}, 1), ball({1, 1, 0}, 1), true},
        {"sphere inside sphere", ball({0, 0, 0}, 5), ball({1, 0, 0}, 0.5f), true},
        {"sphere off a face", ball({2.5f, 0, 0}, 1), unit, false},
        {"sphere touching a face", ball({0, 0, -2}, 1), unit, true},
        // Inside the box's bounds grown by the radius, but beyond the rounded corner.
        {"sphere off a corner", ball({1.7f, 1.7f, 1.7f}, 1), unit, false},
        {"sphere near a corner", ball({1.5f, 1.5f, 1.5f}, 1), unit, true},
        {"sphere inside box", ball({0.2f, 0, 0}, 0.1f), unit, true},
        // Axis-aligned this box would reach the sphere; turned 45 degrees it does not.
        {"sphere off a turned box", ball({2.2f, 0, 2.2f}, 1),
         box({0, 0, 0}, {3, 1, 0.3f}, {0, 45, 0}), false},
        {"sphere on a turned box", ball({1.9f, 0, -1.9f}, 1),
         box({0, 0, 0}, {3, 1, 0.3f}, {0, 45, 0}), true},
        {"boxes apart along a face axis of a", unit, box({3.1f, 0.5f, 0}, {1, 1, 1}, {0, 0, 30}),
         false},
        {"boxes apart along a face axis of b", unit, box({2, 0, 2}, {3, 1, 0.5f}, {0, 45, 0}),
         false},
        {"boxes apart only along an edge-edge axis", unit,
         box({-2.5f, 0, 2.5f}, {1, 1, 1}, {0, 45, 45}), false},
        {"boxes with touching edges", unit, box({-2, 0, 2}, {1, 1, 1}, {0, 45, 45}), true},
        {"boxes with a corner inside", unit, box({2.3f, 0, 0}, {1, 1, 1}, {0, 45, 0}), true},
        {"boxes with the corner just out", unit, box({2.5f, 0, 0}, {1, 1, 1}, {0, 45, 0}), false},
        {"boxes touching faces", unit, box({0, 2, 0}, {1, 1, 1}), true},
        {"boxes touching faces, one turned a quarter", box({0, 0, 0}, {2, 1, 1}, {0, 90, 0}),
         box({2, 0, 0}, {1, 1, 1}), true},
        {"parallel turned boxes overlapping", box({0, 0, 0}, {2, 1, 1}, {0, 30, 0}),
         box({1, 0.5f, 0}, {2, 1, 1}, {0, 30, 0}), true},
        {"parallel turned boxes apart", box({0, 0, 0}, {2, 1, 1}, {0, 30, 0}),
         box(Quat::euler({0, 30, 0}).rotate({0, 0, 2.1f}), {2, 1, 1}, {0, 30, 0}), false},
        {"box inside box", box({0, 0, 0}, {3, 3, 3}, {10, 20, 30}),
         box({0.5f, 0.2f, 0}, {0.5f, 0.5f, 0.5f}, {40, 5, 70}), true},
        {"flat box (zero height) on a box", box({0, 1, 0}, {1, 0, 1}), unit, true},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlaps(c.a, c.b), c.expected);
        // The answer must not depend on the order of the arguments, which matters most where a
        // sphere meets a box.
        EXPECT_EQ(overlaps(c.b, c.a), c.expected);
        // The broad phase relies on the bounds of overlapping shapes overlapping.
        if (c.expected) {
            // Checked in this direction only: bounds may overlap while the shapes do not, as for
            // the sphere off a corner.
            EXPECT_TRUE(overlaps(bounds(c.a), bounds(c.b)));
        }
    }
}

TEST(ShapeOverlap, BoundsOfTurnedBoxes) {
    const float d = 3.0f / std::sqrt(2.0f);  // half (2, 1) turned 45 degrees: (2 + 1) / sqrt 2
    const struct {
        const char* name;
        Shape shape;
        // Half size expected of the bounds, not of the shape: a quarter turn about y swaps x and
        // z, so (2, 1, 3) becomes (3, 1, 2).
        Vec3 halfSize;
    } cases[] = {
        {"unturned", box({5, 0, 0}, {2, 1, 3}), {2, 1, 3}},
        {"quarter turn about y", box({5, 0, 0}, {2, 1, 3}, {0, 90, 0}), {3, 1, 2}},
        {"45 degrees about y", box({5, 0, 0}, {2, 1, 1}, {0, 45, 0}), {d, 1, d}},
        {"sphere", ball({5, 0, 0}, 1.5f), {1.5f, 1.5f, 1.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Aabb b = bounds(c.shape);
        // The 5 is the x of each row's centre, and y and z are measured from 0, so a new row has
        // to be centred at (5, 0, 0) as well. The tolerance absorbs the rounding of the rotation.
        EXPECT_NEAR(b.max.x - 5, c.halfSize.x, 1e-5f);
        EXPECT_NEAR(5 - b.min.x, c.halfSize.x, 1e-5f);
        EXPECT_NEAR(b.max.y, c.halfSize.y, 1e-5f);
        EXPECT_NEAR(b.max.z, c.halfSize.z, 1e-5f);
        EXPECT_NEAR(b.min.z, -c.halfSize.z, 1e-5f);
    }
}

TEST(ShapeOverlap, ValidityOfShapes) {
    // Every ordered comparison with NaN is false, so a check that only asks whether a number is
    // too large would let it pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The zero rotation is written as a plain Obb because box() makes its rotation from Euler
    // angles. A radius of zero is still valid, a negative one is not.
    const struct {
        const char* name;
        Shape shape;
        bool valid;
    } cases[] = {
        {"box", box({1, 2, 3}, {1, 1, 1}, {10, 20, 30}), true},
        {"point sphere", ball({0, 0, 0}, 0), true},
        {"nan centre", box({nan, 0, 0}, {1, 1, 1}), false},
        {"infinite radius", ball({0, 0, 0}, inf), false},
        {"negative radius", ball({0, 0, 0}, -1), false},
        {"negative half size", box({0, 0, 0}, {1, -1, 1}), false},
        {"zero rotation", Obb{{0, 0, 0}, Quat{0, 0, 0, 0}, {1, 1, 1}}, false},
        {"too far away", ball({2e8f, 0, 0}, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValid(c.shape), c.valid);
    }
}

// ---------------------------------------------------------------------------------------
// Cross-check on random shapes against a plain formulation: separating axes tested by
// projecting all eight corners of both boxes, and the sphere's closest point found in the
// box's own frame. Near-touching pairs are skipped, where float rounding may go either way.

using Corners = std::array<Vec3, 8>;

Corners cornersOf(const Obb& b) {
    Corners out;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the sign along x, y and z: i = 5 is binary 101 and gives
        // (+x, -y, +z).
        const Vec3 local{(i & 1 ? 1.0f : -1.0f) * b.halfExtents.x,
                         (i & 2 ? 1.0f : -1.0f) * b.halfExtents.y,
                         (i & 4 ? 1.0f : -1.0f) * b.halfExtents.z};
        // Rotated about the box's own centre first, then moved; the other order would swing the
        // centre around the origin.
        out[static_cast<size_t>(i)] = b.center + b.rotation.rotate(local);
    }
    return out;
}

// The largest gap between the projections on any of the 15 axes (negative: overlap depth).
double largestGap(const Obb& a, const Obb& b) {
    const Corners ca = cornersOf(a), cb = cornersOf(b);
    std::vector<Vec3> axes;
    // The order matters: axes 0 to 2 become a's and 3 to 5 b's, and the loops below pick one of
    // each by index.
    for (const Obb* o : {&a, &b}) {
        for (Vec3 e : {Vec3::right(), Vec3::up(), Vec3::forward()}) {
            axes.push_back(o->rotation.rotate(e));
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 3; j < 6; ++j) {
            const Vec3 c = cross(axes[static_cast<size_t>(i)], axes[static_cast<size_t>(j)]);
            // Parallel edges have a cross product near zero, which has no usable direction.
            // Nothing is lost for them, since the face axes already decide such pairs. The others
            // are normalised so that gaps on all axes are in the same unit of length.
            if (length(c) > 1e-3f)
                axes.push_back(normalized(c));
        }
    }
    double gap = -1e30;
    for (Vec3 axis : axes) {
        double minA = 1e30, maxA = -1e30, minB = 1e30, maxB = -1e30;
        for (Vec3 p : ca) {
            minA = std::min(minA, double{dot(p, axis)});
            maxA = std::max(maxA, double{dot(p, axis)});
        }
        for (Vec3 p : cb) {
            minB = std::min(minB, double{dot(p, axis)});
            maxB = std::max(maxB, double{dot(p, axis)});
        }
        // At most one difference is positive, the one between the facing ends. With a on -1..1 and
        // b on 2.5..4.5 they are 1.5 and -5.5, so the gap is 1.5; with b on 0.5..2.5 they are -0.5
        // and -3.5, an overlap of 0.5. Taking the maximum over the axes lets a single separating
        // axis make the result positive.
        gap = std::max(gap, std::max(minB - maxA, minA - maxB));
    }
    return gap;
}

// Distance from the sphere's surface to the box (negative: the sphere reaches in).
double sphereGap(const Sphere& s, const Obb& b) {
    // In the box's frame the box is axis-aligned around the origin, so clamping each coordinate on
    // its own finds the closest point.
    const Vec3 local = b.rotation.inverse().rotate(s.center - b.center);
    const Vec3 closest{std::clamp(local.x, -b.halfExtents.x, b.halfExtents.x),
                       std::clamp(local.y, -b.halfExtents.y, b.halfExtents.y),
                       std::clamp(local.z, -b.halfExtents.z, b.halfExtents.z)};
    // A centre inside the box is its own closest point, so the result is then minus the radius,
    // however deep it lies.
    return double{distance(local, closest)} - s.radius;
}

TEST(ShapeOverlap, AgreesWithCornerProjectionOnRandomShapes) {
    // A fixed seed, so that a failing pair number comes up again when the same build is rerun.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-4, 4), half(0.1f, 2.5f), angle(0, 360);
    const auto randomBox = [&] {
        return box({pos(rng), pos(rng), pos(rng)}, {half(rng), half(rng), half(rng)},
                   {angle(rng), angle(rng), angle(rng)});
    };
    int overlapping = 0, apart = 0;
    for (int i = 0; i < 4000; ++i) {
        const Obb a = randomBox(), b = randomBox();
        const double gap = largestGap(a, b);
        // This also skips the sphere below and its random draws, so the shapes that follow depend
        // on which pairs were skipped.
        if (std::fabs(gap) < 1e-3)
            continue;
        ASSERT_EQ(overlaps(a, b), gap < 0) << "pair " << i << ", gap " << gap;
        ++(gap < 0 ? overlapping : apart);

        // The sphere meets box a only, and its radius comes from the range of the half sizes.
        const Sphere s{{pos(rng), pos(rng), pos(rng)}, half(rng)};
        const double sGap = sphereGap(s, a);
        if (std::fabs(sGap) < 1e-3)
            continue;
        ASSERT_EQ(overlaps(s, a), sGap < 0) << "sphere " << i << ", gap " << sGap;
    }
    // Both answers must be common, or the comparison proves little.
    EXPECT_GT(overlapping, 500);
    // Both counters count box pairs only; the sphere checks do not add to them.
    EXPECT_GT(apart, 500);
}

// The sphere's own check, which tests its four numbers at once, says what the check of
// any shape says, for every number at each edge of its range.
TEST(ShapeOverlap, ASpheresOwnValidityIsThatOfAnyShape) {
    const float m = kMaxShapeCoordinate;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The nextafter values are the first floats past the limit on either side, so a limit that is
    // off by one rounding step, or a < in place of a <=, shows up. Negative zero equals zero but
    // has its sign bit set, which tells a comparison from a test of the sign.
    const float edges[] = {0, -0.0f, 1, -1, m, -m, std::nextafter(m, inf), std::nextafter(-m, -inf),
                           inf, -inf, nan};
    int valid = 0;
    for (int lane = 0; lane < 4; ++lane) {
        for (const float e : edges) {
            // Starts afresh each time, so that just one number is at an edge: lanes 0 to 2 are the
            // centre's x, y and z, lane 3 the radius.
            Sphere s{{1, -2, 3}, 0.5f};
            (lane == 3 ? s.radius : lane == 0 ? s.center.x : lane == 1 ? s.center.y : s.center.z) = e;
            SCOPED_TRACE(::testing::Message() << "lane " << lane << " value " << e);
            // The first call takes the sphere itself, the second the same sphere wrapped in a
            // Shape.
            EXPECT_EQ(isValid(s), isValid(Shape{s}));
            valid += isValid(s) ? 1 : 0;
        }
    }
    // Eleven values in four lanes make 44 checks, so two checks that agree by always saying yes
    // (44) or always no (0) fail here.
    EXPECT_GT(valid, 10);  // both answers come up
    EXPECT_LT(valid, 40);
}

}  // namespace
}  // namespace cb
