// Arc length, sampling, lookups and data checks of splines; connections' joined points.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../render/field_stub.h"
#include "platform/core/log.h"
#include "spline_fixture.h"

namespace cb::testing {
namespace {

using SplineShape = SplineWorld;
using Connections = SplineWorld;

TEST_F(SplineShape, StraightSegmentsMeasureTheirLengthsAndSampleAlongThem) {
    Spline& s = spline("L", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}}));
    EXPECT_NEAR(s.length(), 15, 1e-4);
    EXPECT_NEAR(s.controlPointPosition(0), 0, 1e-5);
    EXPECT_NEAR(s.controlPointPosition(1), 10, 1e-4);
    EXPECT_NEAR(s.controlPointPosition(2), 15, 1e-4);
    expectNear(s.positionAt(4), {4, 0, 0});
    expectNear(s.positionAt(12), {10, 0, 2});
    expectNear(s.tangentAt(4), {1, 0, 0});
    expectNear(s.tangentAt(12), {0, 0, 1});
}

// A caller that keeps a hint between samples (a follower) gets the plain answer bit for
// bit: walking either way, jumping, wrapping, on straight and smooth splines, and after
// the spline's object moves and turns between two samples.
TEST_F(SplineShape, SamplesWithAHintAreThePlainSamples) {
    struct Case {
        const char* name;
        bool smooth, closed;
        Vec3 at, turn;  // the spline object's pose
    };
    const Case cases[] = {
        {"straight", false, false, {}, {}},
        {"straight closed, turned half round", false, true, {3, 0, -2}, {0, 180, 0}},
        {"smooth closed", true, true, {}, {}},
        {"smooth, tilted", true, false, {1, 2, 3}, {10, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spline& s = spline(c.name,
                           namedPoints({{-0.0f, 0, 0}, {10, 0, 0}, {10, 0, 5}, {-0.0f, 1, 12}}),
                           c.smooth, c.closed);
        s.object().transform().setLocalPosition(c.at);
        s.object().transform().setLocalEulerAngles(c.turn);
        s.rebuild();
        Spline::SampleHint hint;
        std::vector<float> walk;
        for (float d = 0; d < 12; d += 0.37f)
            walk.push_back(d);
        for (float d = 12; d > 2; d -= 0.5f)
            walk.push_back(d);
        for (float d : {30.0f, -4.0f, 7.0f, 7.0f, 7.01f, 0.0f})
            walk.push_back(d);
        for (size_t i = 0; i < walk.size(); ++i) {
            if (i == walk.size() / 2)
                s.object().transform().setLocalEulerAngles(c.turn + Vec3{0, 90, 0});
            Vec3 p, t, hp, ht;
            s.sample(walk[i], p, t);
            s.sample(walk[i], hp, ht, hint);
            EXPECT_EQ(std::memcmp(&p, &hp, sizeof(Vec3)), 0) << "position at " << walk[i];
            EXPECT_EQ(std::memcmp(&t, &ht, sizeof(Vec3)), 0) << "tangent at " << walk[i];
        }
    }
}

// The hint's cheap path answers where it can, and what it answers is the plain sample bit
// for bit: along straight stretches either way, into the next stretch and segment, over a
// closed spline's seam, after the spline is edited or measured again, and while the
// spline's object or its parent moves. Where the object is not plainly placed (a -0, a
// move) it leaves the answer to the full sample.
TEST_F(SplineShape, NearSamplesAreThePlainSamples) {
    struct Case {
        const char* name;
        bool closed;
        Vec3 at;        // the spline object's position
        bool parented;  // hung under a parent that moves mid-walk
        bool answers;   // the cheap path answers (most of) the walk
    };
    const Case cases[] = {
        {"closed, plainly placed", true, {}, false, true},
        {"open, plainly placed", false, {}, false, true},
        {"under a parent", true, {}, true, true},
        {"at -0", true, {-0.0f, 0, 0}, false, false},
        {"moved", false, {0, 0.5f, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* parent = c.parented ? &world.createObject("Parent") : nullptr;
        SceneObject& o = world.createObject(c.name, parent);
        Spline& s = o.addComponent<Spline>();
        s.setSmooth(false);
        s.setClosed(c.closed);
        s.setControlPoints(namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {-0.0f, 1, 12}}));
        o.transform().setLocalPosition(c.at);
        s.rebuild();
        std::vector<float> walk;
        for (float d = 0; d < s.length(); d += 0.17f)  // a follower's steps
            walk.push_back(d);
        for (float d = 6; d > -3; d -= 0.23f)  // back over the start (the seam when closed)
            walk.push_back(s.normalizeDistance(d));
        for (float d : {20.0f, 3.0f, 3.0f, s.length(), 0.0f})
            walk.push_back(d);
        Spline::SampleHint hint;
        size_t answered = 0;
        for (size_t i = 0; i < walk.size(); ++i) {
            if (i == walk.size() / 3) {
                if (parent)
                    parent->transform().setLocalPosition({3, 0, 0});
                else
                    s.setControlPoints(namedPoints({{0, 0, 0}, {0, 0, 9}, {9, 0, 9}, {9, 0, 20}}));
            }
            if (i == walk.size() / 2) {
                if (parent)
                    parent->transform().setLocalPosition({});
                s.rebuild();
            }
            Vec3 p, t, hp, ht;
            s.sample(walk[i], p, t);
            if (s.sampleNear(walk[i], hp, ht, hint))
                ++answered;
            else
                s.sample(walk[i], hp, ht, hint);
            EXPECT_EQ(std::memcmp(&p, &hp, sizeof(Vec3)), 0) << "position at " << walk[i];
            EXPECT_EQ(std::memcmp(&t, &ht, sizeof(Vec3)), 0) << "tangent at " << walk[i];
        }
        if (c.answers)
            EXPECT_GT(answered, walk.size() / 2);
        else
            EXPECT_EQ(answered, 0u);
    }
}

TEST_F(SplineShape, DistancesOutsideAnOpenSplineClampToItsEnds) {
    Spline& s = spline("L", namedPoints({{0, 0, 0}, {10, 0, 0}}));
    struct Case {
        float distance;
        Vec3 expected;
    };
    for (const Case& c : {Case{-3, {0, 0, 0}}, Case{100, {10, 0, 0}}, Case{NAN, {0, 0, 0}},
                          Case{INFINITY, {10, 0, 0}}}) {
        SCOPED_TRACE(c.distance);
        expectNear(s.positionAt(c.distance), c.expected);
    }
}

TEST_F(SplineShape, SmoothThroughEvenCollinearPointsIsTheStraightLine) {
    Spline& s = spline("Line", namedPoints({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}), true);
    EXPECT_NEAR(s.length(), 20, 1e-3);
    for (float d : {0.0f, 3.0f, 10.0f, 17.5f, 20.0f})
        expectNear(s.positionAt(d), {d, 0, 0}, 1e-2f);
}

TEST_F(SplineShape, ASmoothArcHasTheCirclesLengthAndTangents) {
    // Points on a quarter circle of radius 10 around the origin.
    std::vector<Vec3> onCircle;
    for (int i = 0; i <= 8; ++i) {
        const float a = kPi / 2 * static_cast<float>(i) / 8;
        onCircle.push_back({10 * std::cos(a), 0, 10 * std::sin(a)});
    }
    std::vector<SplineControlPoint> points;
    for (size_t i = 0; i < onCircle.size(); ++i)
        points.push_back({"P" + std::to_string(i), onCircle[i]});
    Spline& s = spline("Arc", points, true);
    EXPECT_NEAR(s.length(), 5 * kPi, 0.05);
    for (float d = 0.5f; d < s.length(); d += 1.7f) {
        const Vec3 p = s.positionAt(d);
        EXPECT_NEAR(length(p), 10, 0.02) << d;
        // The tangent stands at right angles to the radius, turning toward +z.
        EXPECT_NEAR(dot(s.tangentAt(d), normalized(p)), 0, 0.02) << d;
    }
    // Equal distances along the curve are equal angles: arc length, not curve parameter.
    const float quarter = s.length() / 4;
    expectNear(s.positionAt(quarter), {10 * std::cos(kPi / 8), 0, 10 * std::sin(kPi / 8)}, 0.05f);
}

TEST_F(SplineShape, AClosedSplineAddsTheClosingSegmentAndWraps) {
    Spline& s = spline("Square", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}),
                       false, true);
    EXPECT_NEAR(s.length(), 40, 1e-3);
    EXPECT_NEAR(s.controlPointPosition(3), 30, 1e-3);
    EXPECT_NEAR(s.normalizeDistance(45), 5, 1e-3);
    EXPECT_NEAR(s.normalizeDistance(-5), 35, 1e-3);
    EXPECT_EQ(s.normalizeDistance(40), 0);
    expectNear(s.positionAt(35), {0, 0, 5});
    expectNear(s.tangentAt(35), {0, 0, -1});
}

TEST_F(SplineShape, SamplesAreInWorldSpaceAndLengthsInWorldUnits) {
    Spline& s = spline("Road", namedPoints({{0, 0, 0}, {0, 0, 10}}));
    Transform& tf = s.object().transform();
    tf.setLocalPosition({100, 0, 0});
    tf.setLocalEulerAngles({0, 90, 0});  // local +z becomes world +x
    tf.setLocalScale({2, 2, 2});
    s.rebuild();
    EXPECT_NEAR(s.length(), 20, 1e-3);
    expectNear(s.positionAt(5), {105, 0, 0});
    expectNear(s.tangentAt(5), {1, 0, 0});
}

TEST_F(SplineShape, ControlPointsAreFoundByNameAndIndexOnly) {
    LogCapture log;
    Spline& s = spline("L", namedPoints({{0, 0, 0}, {10, 0, 0}}));
    EXPECT_EQ(s.findControlPoint("CP0001"), 1);
    EXPECT_EQ(s.findControlPoint("CP0009"), -1);
    ASSERT_NE(s.controlPoint(0), nullptr);
    EXPECT_EQ(s.controlPoint(0)->name, "CP0000");
    EXPECT_EQ(s.controlPoint(2), nullptr);
    EXPECT_EQ(s.controlPoint(-1), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_EQ(s.controlPointPosition(5), 0);
    EXPECT_TRUE(log.contains(LogLevel::Error, "no control point 5"));
}

TEST_F(SplineShape, ASplineOfOnePointIsInvalidWithLengthZero) {
    Spline& s = spline("Dot", namedPoints({{1, 2, 3}}));
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(s.length(), 0);
    expectNear(s.positionAt(5), {1, 2, 3});
    Spline& none = spline("Empty", {});
    expectNear(none.positionAt(0), none.object().transform().position());
}

TEST_F(SplineShape, SceneDataIsReadAndCheckedThroughTheRegistry) {
    // As the loader does: fields first, then the object becomes active.
    SceneObject& o = world.createObject("Road", nullptr, false);
    auto& s = o.addComponent<Spline>();
    FieldStub ctx;
    ctx.load(s, nlohmann::json::parse(R"({
        "controlPoints": [{"name": "A", "position": [0, 0, 0]}, {"name": "A", "position": [3, 4, 0]}],
        "smooth": false, "closed": false})"));
    EXPECT_THAT(ctx.failures, ::testing::IsEmpty());
    o.setActive(true);
    EXPECT_NEAR(s.length(), 5, 1e-4);
    std::vector<std::string> problems;
    s.type()->check()(s, problems);
    EXPECT_THAT(problems, ::testing::ElementsAre(::testing::HasSubstr("repeats the name \"A\"")));

    Spline& dot = spline("Dot", namedPoints({{0, 0, 0}}));
    problems.clear();
    dot.type()->check()(dot, problems);
    EXPECT_THAT(problems, ::testing::ElementsAre(::testing::HasSubstr("at least 2")));
}

// Flags written as scene data after the spline was measured take effect at the next
// question, as if the spline had been made with them.
TEST_F(SplineShape, FlagsWrittenAsDataAfterMeasuringMeasureItAgain) {
    const auto points = [] { return namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}); };
    for (const char* field : {"closed", "smooth"}) {
        SCOPED_TRACE(field);
        const bool closed = std::string(field) == "closed";
        Spline& edited = spline("Edited", points());
        EXPECT_NEAR(edited.length(), 20, 1e-4);  // measured open and straight
        FieldStub ctx;
        edited.type()->field(field)->read(edited, true, ctx);
        Spline& made = spline("Made", points(), !closed, closed);
        EXPECT_EQ(edited.length(), made.length());
        for (float d : {3.0f, 15.0f, 25.0f}) {
            EXPECT_EQ(edited.positionAt(d), made.positionAt(d)) << d;
            EXPECT_EQ(edited.tangentAt(d), made.tangentAt(d)) << d;
        }
    }
}

TEST_F(Connections, JoinedPointsAreTheOthersInListOrder) {
    Spline& a = spline("A", namedPoints({{0, 0, 0}, {10, 0, 0}}));
    Spline& b = spline("B", namedPoints({{10, 0, 0}, {20, 0, 0}}));
    Spline& c = spline("C", namedPoints({{10, 0, 0}, {10, 0, 9}}));
    SplineConnection& j = connect({{&b, "CP0000"}, {&a, "CP0001"}, {&c, "CP0000"}});
    EXPECT_EQ(a.connectionAt(1), &j);
    EXPECT_EQ(a.connectionAt(0), nullptr);
    EXPECT_EQ(j.joinedCount(a, 1), 2);
    Spline* s = nullptr;
    int index = -1;
    ASSERT_TRUE(j.joined(a, 1, 0, s, index));
    EXPECT_EQ(s, &b);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(j.joined(a, 1, 1, s, index));
    EXPECT_EQ(s, &c);
    ASSERT_TRUE(j.joined(b, 0, 0, s, index));
    EXPECT_EQ(s, &a);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(j.joined(a, 1, 2, s, index));
    EXPECT_FALSE(j.joined(a, 0, 0, s, index));  // not a point of this connection
}

TEST_F(Connections, ADisabledConnectionLetsGoOfItsPoints) {
    Spline& a = spline("A", namedPoints({{0, 0, 0}, {10, 0, 0}}));
    Spline& b = spline("B", namedPoints({{10, 0, 0}, {20, 0, 0}}));
    SplineConnection& j = connect({{&a, "CP0001"}, {&b, "CP0000"}});
    j.object().setActive(false);
    EXPECT_EQ(a.connectionAt(1), nullptr);
    j.object().setActive(true);
    EXPECT_EQ(b.connectionAt(0), &j);
}

TEST_F(Connections, UnknownPointsAndSecondClaimsAreLoggedAndLeftOut) {
    LogCapture log;
    Spline& a = spline("A", namedPoints({{0, 0, 0}, {10, 0, 0}}));
    Spline& b = spline("B", namedPoints({{10, 0, 0}, {20, 0, 0}}));
    SplineConnection& first = connect({{&a, "CP0001"}, {&b, "CP0000"}, {&b, "Nowhere"}});
    EXPECT_TRUE(log.contains(LogLevel::Error, "no control point \"Nowhere\""));
    EXPECT_EQ(first.count(), 2);
    connect({{&a, "CP0001"}, {&b, "CP0001"}});
    EXPECT_TRUE(log.contains(LogLevel::Error, "already belongs to the connection"));
    EXPECT_EQ(a.connectionAt(1), &first);

    std::vector<std::string> problems;
    first.type()->check()(first, problems);
    EXPECT_THAT(problems, ::testing::ElementsAre(::testing::HasSubstr("\"Nowhere\"")));
}

}  // namespace
}  // namespace cb::testing
