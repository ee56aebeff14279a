// Small value types: Value, Random, the log, math helpers and references.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/core/value.h"

namespace cb {
namespace {

// Checks the small types the rest of the platform builds on, one group of tests for each, without
// a world or a frame loop. Values are compared by kind and text, random numbers by sequence and
// bounds, and log lines through a capture object that listens while it is in scope. The maths
// tests compare rotations by angle or by exact bits, depending on what is promised. The last test
// follows references past the end of the object they point to.
TEST(Values, KindsNamesAndText) {
    EXPECT_EQ(Value{}.kind(), ValueKind::None);
    EXPECT_EQ(Value(true).toString(), "true");
    EXPECT_EQ(Value(-3).toString(), "-3");
    EXPECT_EQ(Value(1.5f).toString(), "1.5");
    // A string literal converts to bool more readily than to std::string in C++, so this makes
    // sure that text is kept as text and does not become "true".
    EXPECT_EQ(Value("coin").toString(), "coin");
    EXPECT_EQ(Value(4).asFloat(), 4.0f);
    EXPECT_EQ(valueKindName(ValueKind::String), "string");
    // An integer may be read as a float, as above, but text read as an integer throws instead of
    // giving a default.
    EXPECT_THROW((void)Value("x").asInt(), std::bad_variant_access);
}

TEST(Randoms, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = a.next();
        EXPECT_EQ(x, b.next());
        // Two different seeds may agree on a single number by chance, so one difference among the
        // 100 draws is enough.
        differs |= x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(Randoms, RangesStayInBounds) {
    Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // Whole-number ranges leave out the upper end: -2 to 3 gives -2, -1, 0, 1 and 2, the five
        // values counted below. The float range is allowed to return its upper end.
        const int v = r.range(-2, 3);
        EXPECT_GE(v, -2);
        EXPECT_LT(v, 3);
        seen.insert(v);
        const float f = r.range(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
    }
    EXPECT_EQ(seen.size(), 5u);
    // An empty or reversed range gives its first argument, so callers need not check the bounds
    // beforehand.
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, -5), 5);
    for (int i = 0; i < 100; ++i) {
        // The width of this range is 2^32 - 1, which does not fit in an int32_t, so the span has
        // to be worked out in a wider or unsigned type.
        const int32_t wide =
            r.range(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        EXPECT_LT(wide, std::numeric_limits<int32_t>::max());
    }
}

TEST(Logs, CaptureSeesLinesAndLevels) {
    LogCapture log;
    logInfo("a ", 1);
    logWarning("b");
    logError("c ", 2.5);
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.contains(LogLevel::Info, "a 1"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "c 2.5"));
    EXPECT_FALSE(log.contains(LogLevel::Error, "b"));
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    {
        // Captures nest: the inner one sees the line and the outer one still receives it.
        LogCapture inner;
        logInfo("both");
        EXPECT_TRUE(inner.contains("both"));
    }
    EXPECT_TRUE(log.contains("both"));
}

TEST(Logs, LinesFromAnotherThreadAreNotLost) {
    LogCapture log;
    std::thread worker([] {
        for (int i = 0; i < 200; ++i)
            logInfo("worker ", i);
    });
    for (int i = 0; i < 200; ++i)
        logInfo("main ", i);
    // Joining first makes sure the worker has finished; 200 lines from each thread must then add
    // up to 400.
    worker.join();
    EXPECT_EQ(log.lines().size(), 400u);
}

TEST(Maths, QuaternionBasics) {
    const Quat q = Quat::axisAngle(Vec3::up(), 90);
    // Fixes the direction of rotation: 90 degrees about up takes right (1, 0, 0) to (0, 0, -1),
    // which is backward.
    const Vec3 r = q.rotate(Vec3::right());
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.z, -1, 1e-6f);
    EXPECT_NEAR(angleBetween(q, Quat::identity()), 90, 1e-3f);
    EXPECT_NEAR(angleBetween(slerp(Quat::identity(), q, 0.5f), Quat::identity()), 45, 1e-3f);
    const Vec3 back = q.inverse().rotate(r);
    EXPECT_NEAR(back.x, 1, 1e-6f);
    // A zero vector has no direction; it comes back as zero, where dividing by its length would
    // give NaN.
    EXPECT_EQ(normalized(Vec3{}), Vec3{});
    EXPECT_EQ(Quat::axisAngle(Vec3{}, 45), Quat::identity())
        << "no axis must not give a non-unit quaternion";
    EXPECT_FLOAT_EQ(length(Vec3{3, 4, 0}), 5);
}

// Facing along a direction is lookRotation with world up, to float precision, all round
// the compass (the half-angle forms swap near due south), uphill and downhill, and for
// directions that are not unit length; straight up falls back to lookRotation itself.
TEST(Maths, FacingMatchesLookRotationWithWorldUp) {
    const Vec3 directions[] = {
        {0, 0, 1},           {1, 0, 0},          {0, 0, -1},          {-1, 0, 0},
        {1e-4f, 0, -1},      {-1e-4f, 0, -1},    {0.3f, 0.2f, -0.9f}, {-0.7f, -0.5f, 0.1f},
        {5, 1, 5},           {0.01f, 3, -0.02f}, {0, 1, 0},           {0, -2, 0},
        {0.6f, 0, 0.8f},     {-0.6f, 0, -0.8f},
    };
    for (const Vec3 d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        const Quat want = Quat::lookRotation(d, Vec3::up());
        const Quat got = Quat::facing(d);
        EXPECT_LT(angleBetween(want, got), 1e-2f);
        // The squares must add up to 1, since a quaternion that is not of unit length would also
        // scale what it rotates.
        EXPECT_NEAR(got.x * got.x + got.y * got.y + got.z * got.z + got.w * got.w, 1, 1e-5f);
        const Vec3 f = got.rotate(Vec3::forward());
        // Some directions are not unit length, (5, 1, 5) for one, so they are normalized before
        // being compared with the rotated forward vector.
        const Vec3 n = normalized(d);
        EXPECT_NEAR(f.x, n.x, 1e-5f);
        EXPECT_NEAR(f.y, n.y, 1e-5f);
        EXPECT_NEAR(f.z, n.z, 1e-5f);
    }
}

// Level directions take a shorter way to the same quaternion, bit for bit: the zeros'
// signs included, since placement downstream depends on every bit. The same direction
// scaled by 2^60 (exact) is too long for that way and goes the general one.
TEST(Maths, FacingOnLevelGroundIsBitForBitTheGeneralForm) {
    // A power of two changes just the exponent, so the scaled direction has the same digits. The
    // factor also leaves room in a float: for (3, 0, 4) the squared length is 25 * 2^120, about
    // 3.3e37, still below the limit near 3.4e38.
    const float big = std::ldexp(1.0f, 60);
    const Vec3 directions[] = {
        {0, 0, 1},          {1, 0, 0},           {0, 0, -1},        {-1, 0, 0},
        {1e-4f, 0, -1},     {-1e-4f, 0, -1},     {0.6f, 0, 0.8f},   {-0.6f, 0, -0.8f},
        {0.6f, -0.0f, 0.8f}, {-0.0f, 0, 1},      {-0.0f, -0.0f, -1}, {0.70710677f, 0, -0.70710677f},
        {3, 0, 4},          {-0.28f, -0.0f, 0.96f},
    };
    for (const Vec3 d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        const Quat level = Quat::facing(d);
        const Quat general = Quat::facing(d * big);
        // Ordinary comparison would accept 0 and -0 as equal, so the bits are compared instead.
        EXPECT_TRUE(sameBits(level, general))
            << level.x << " " << level.y << " " << level.z << " " << level.w << " against "
            << general.x << " " << general.y << " " << general.z << " " << general.w;
    }
}

class Thing : public Object {};

TEST(Refs, TrackLifetimeAndConvert) {
    auto thing = std::make_unique<Thing>();
    Ref<Thing> ref(thing.get());
    // Converting to a base reference gives a second one that follows the same object; both must
    // read as empty after the reset below.
    Ref<Object> base = ref;
    EXPECT_TRUE(base);
    EXPECT_EQ(base.get(), thing.get());
    EXPECT_TRUE(ref == thing.get());
    thing.reset();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(base);
    // Using an expired reference throws NullReference, so a stale use can be caught instead of
    // reading freed memory.
    EXPECT_THROW((void)*ref, NullReference);
    Ref<Thing> empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == ref) << "both read as empty";
}

}  // namespace
}  // namespace cb
