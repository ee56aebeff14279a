// Followers: binding, motion at a signed speed, play and pause, placement, facing, the
// control-point-reached event with its follow-up, and the ends of a spline.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../render/field_stub.h"
#include "platform/core/log.h"
#include "spline_fixture.h"

namespace cb::testing {
namespace {

// Records the events of one follower; may follow on at chosen points.
class Recorder : public Component {
  public:
    struct Seen {
        std::string point;
        float position;
        float remaining;
        bool connected;
    };
    std::vector<Seen> seen;
    int followAt = -1;  // joined point to take, -1: none
    bool writeBack = false;

    void OnCPReached(ControlPointReached& e) {
        seen.push_back({e.controlPoint().name, e.position(), e.remainingDistance(),
                        e.connection() != nullptr});
        if (followAt >= 0 && e.connection() && e.follow(followAt) && writeBack) {
            // What the game does after following: hand the event's place back.
            e.follower().setSpline(&e.spline());
            e.follower().setRelativePosition(e.relativePosition());
        }
    }
    std::vector<std::string> points() const {
        std::vector<std::string> names;
        for (const auto& s : seen)
            names.push_back(s.point);
        return names;
    }
};

class Following : public SplineWorld {
  protected:
    // Five points 10 apart along +x: CP0000 at 0 ... CP0004 at 40.
    Spline& road() {
        return spline("Road",
                      namedPoints({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}}));
    }
    Recorder& listen(SplineFollower& f) {
        auto& r = f.object().addComponent<Recorder>();
        f.addControlPointListener<&Recorder::OnCPReached>(r);
        return r;
    }
};

TEST_F(Following, InitializedOnceAFrameFindsAValidSpline) {
    Spline& s = road();
    SplineFollower& f = follower(nullptr, 12);
    EXPECT_FALSE(f.initialized());
    frames(2);
    EXPECT_FALSE(f.initialized());
    f.setSpline(&s);
    EXPECT_FALSE(f.initialized());
    frames(1);
    EXPECT_TRUE(f.initialized());
    expectNear(f.transform().position(), {12, 0, 0});

    Spline& dot = spline("Dot", namedPoints({{0, 0, 0}}));
    f.setSpline(&dot);
    frames(1);
    EXPECT_FALSE(f.initialized());
}

TEST_F(Following, MovesAtItsSignedSpeedInGameTime) {
    Spline& s = road();
    struct Case {
        float start, speed, expected;
    };
    for (const Case& c : {Case{0, 10, 10}, Case{25, -5, 20}, Case{7, 0, 7}}) {
        SCOPED_TRACE(c.speed);
        SplineFollower& f = follower(&s, c.start, c.speed);
        frames(10);  // one second
        EXPECT_NEAR(f.position(), c.expected, 1e-3);
        expectNear(f.transform().position(), {c.expected, 0, 0});
        world.destroyImmediate(f.object());
    }
    SplineFollower& f = follower(&s, 0, 10);
    world.clock().setTimeScale(0);
    frames(5);
    EXPECT_NEAR(f.position(), 0, 1e-6);
}

// The frame time is the follower's world's, also on a spline of another world whose frames
// are shorter.
TEST_F(Following, OnASplineOfAnotherWorldItMovesInItsOwnWorldsTime) {
    Spline& s = road();
    World other;
    other.setActiveScene(other.createScene("elsewhere", 1));
    auto& f = other.createObject("Follower").addComponent<SplineFollower>();
    f.setSpline(&s);
    f.setPosition(1);
    f.setSpeed(10);
    for (int i = 0; i < 20; ++i) {
        frames(1, 0.01);
        other.runFrame(0.05);  // half a unit a frame
    }
    EXPECT_NEAR(f.position(), 11, 1e-3);
    expectNear(f.transform().position(), {11, 0, 0});
}

TEST_F(Following, PauseHaltsWithTheSpeedKeptAndPlayResumes) {
    Spline& s = road();
    SplineFollower& f = follower(&s, 0, 10);
    frames(5);
    f.pause();
    EXPECT_FALSE(f.isPlaying());
    frames(5);
    EXPECT_NEAR(f.position(), 5, 1e-3);
    EXPECT_EQ(f.speed(), 10);
    f.play();
    frames(5);
    EXPECT_NEAR(f.position(), 10, 1e-3);
}

TEST_F(Following, PlayOnStartFalseWaitsForPlay) {
    Spline& s = road();
    SceneObject& o = world.createObject("Parked");
    auto& f = o.addComponent<SplineFollower>();
    const auto* field = f.type()->field("playOnStart");
    ASSERT_NE(field, nullptr);
    FieldStub ctx;
    field->read(f, false, ctx);
    EXPECT_FALSE(f.isPlaying());
    f.setSpline(&s);
    f.setSpeed(10);
    frames(3);
    EXPECT_TRUE(f.initialized());
    EXPECT_FALSE(f.isPlaying());
    EXPECT_EQ(f.position(), 0);
}

TEST_F(Following, ApplyPlacesTheObjectAtOnceAndPositionWritesAloneDoNot) {
    Spline& s = spline("Bend", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}));
    SplineFollower& f = follower(&s, 0);
    f.pause();
    f.setDampingDirection(300);
    frames(1);
    f.setPosition(15);
    frames(1);
    expectNear(f.transform().position(), {0, 0, 0});  // paused, not applied
    f.apply();
    expectNear(f.transform().position(), {10, 0, 5});
    expectNear(f.transform().forward(), {0, 0, 1});  // facing snapped despite the damping
    EXPECT_TRUE(f.initialized());
}

TEST_F(Following, PositionsAreClampedIntoTheSplineAndRelativeIsAFraction) {
    LogCapture log;
    Spline& s = road();
    SplineFollower& lost = follower(nullptr);
    lost.setRelativePosition(0.5f);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "not on a spline"));
    SplineFollower& f = follower(&s);
    f.setRelativePosition(0.5f);  // set, not bound yet: measured on the spline it will take
    EXPECT_NEAR(f.position(), 20, 1e-4);
    f.apply();
    f.setPosition(55);
    EXPECT_EQ(f.position(), 40);
    f.setRelativePosition(0.25f);
    EXPECT_NEAR(f.position(), 10, 1e-4);
    EXPECT_NEAR(f.relativePosition(), 0.25, 1e-6);
    f.setPosition(NAN);
    f.setSpeed(INFINITY);
    EXPECT_NEAR(f.position(), 10, 1e-4);
    EXPECT_EQ(f.speed(), 0);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
}

TEST_F(Following, TheHeadingTurnsWithTheDampingAndFacesTheSplinesSense) {
    Spline& s = spline("Bend", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 100}}));
    SplineFollower& slow = follower(&s, 9, 20);
    slow.setDampingDirection(300);
    SplineFollower& quick = follower(&s, 9, 20);
    quick.setDampingDirection(0);
    SplineFollower& reversing = follower(&s, 30, -5);
    frames(2);  // 4 units: round the corner
    expectNear(quick.transform().forward(), {0, 0, 1});
    EXPECT_GT(slow.transform().forward().x, 0.99f);  // hardly turned
    // Driven backwards, it still faces the way the spline runs.
    expectNear(reversing.transform().forward(), {0, 0, 1});
}

TEST_F(Following, PointsPassedInOneFrameAreRaisedInTravelOrder) {
    Spline& s = road();
    SplineFollower& f = follower(&s, 5, 300);
    Recorder& r = listen(f);
    frames(1);  // 30 units: 5 -> 35
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0001", "CP0002", "CP0003"));
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_NEAR(r.seen[0].position, 10, 1e-4);
    EXPECT_NEAR(r.seen[0].remaining, 25, 1e-3);
    EXPECT_NEAR(r.seen[2].remaining, 5, 1e-3);
    EXPECT_FALSE(r.seen[0].connected);
    EXPECT_NEAR(f.position(), 35, 1e-3);

    r.seen.clear();
    f.setSpeed(-300);
    frames(1);  // 35 -> 5
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0003", "CP0002", "CP0001"));
}

TEST_F(Following, ThePointAStepEndsOnIsPassedAndTheOneItStartsOnIsNot) {
    Spline& s = road();
    SplineFollower& f = follower(&s, 5, 50);
    Recorder& r = listen(f);
    frames(1);  // 5 -> 10 exactly
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0001"));
    frames(1);  // 10 -> 15
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0001"));
}

class Junction : public Following {
  protected:
    // A runs along +x to (20,0,0); B leaves there along +z; C along -z.
    void SetUp() override {
        a = &spline("A", namedPoints({{0, 0, 0}, {20, 0, 0}}));
        b = &spline("B", namedPoints({{20, 0, 0}, {20, 0, 30}}));
        c = &spline("C", namedPoints({{20, 0, 0}, {20, 0, -30}}));
        join = &connect({{a, "CP0001"}, {b, "CP0000"}, {c, "CP0000"}});
    }
    Spline* a = nullptr;
    Spline* b = nullptr;
    Spline* c = nullptr;
    SplineConnection* join = nullptr;
};

TEST_F(Junction, FollowingMovesOnTheJoinedSplineWithTheRemainingDistance) {
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        SplineFollower& f = follower(a, 15, 10);
        Recorder& r = listen(f);
        r.followAt = k;
        r.writeBack = true;
        frames(10);  // 10 units: 5 to the junction, 5 beyond
        Spline* taken = k == 0 ? b : c;
        EXPECT_EQ(f.spline(), taken);
        EXPECT_NEAR(f.position(), 5, 1e-3);
        expectNear(f.transform().position(), {20, 0, k == 0 ? 5.0f : -5.0f});
        ASSERT_EQ(r.seen.size(), 1u);  // the point arrived on is not raised
        EXPECT_TRUE(r.seen[0].connected);
        frames(10);
        EXPECT_NEAR(f.position(), 15, 1e-3);
        EXPECT_EQ(r.seen.size(), 1u);
        world.destroyImmediate(f.object());
    }
}

TEST_F(Junction, PointsOfTheJoinedSplineAreRaisedInTheSameFrame) {
    SplineFollower& f = follower(a, 15, 400);  // 40 units: 5 to the junction, 30 on B
    Recorder& r = listen(f);
    r.followAt = 0;
    frames(1);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0001", "CP0001"));  // A's, then B's end
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_NEAR(r.seen[1].remaining, 5, 1e-3);
    EXPECT_EQ(f.spline(), b);
    EXPECT_EQ(f.position(), 30);
}

TEST_F(Junction, BackwardsTheFollowerGoesOnBackwardsOnTheJoinedSpline) {
    SplineFollower& f = follower(b, 5, -10);
    Recorder& r = listen(f);
    r.followAt = 0;  // from B's first point, joined point 0 is A's last
    r.writeBack = true;
    frames(10);
    EXPECT_EQ(f.spline(), a);
    EXPECT_NEAR(f.position(), 15, 1e-3);
    expectNear(f.transform().position(), {15, 0, 0});
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0000"));
}

TEST_F(Junction, TheEventDataTellsTheNewSplineAndPlaceAfterFollowing) {
    SplineFollower& f = follower(a, 19, 100);
    auto& owner = f.object().addComponent<Recorder>();
    std::string before, after;
    Spline* now = nullptr;
    float relative = -1;
    int joined = -1;
    f.addControlPointListener(owner, [&](ControlPointReached& e) {
        before = e.controlPoint().name;
        joined = e.joinedCount();
        EXPECT_TRUE(e.follow(1));
        after = e.controlPoint().name;
        now = &e.spline();
        relative = e.relativePosition();
    });
    frames(1);
    EXPECT_EQ(before, "CP0001");
    EXPECT_EQ(joined, 2);
    EXPECT_EQ(after, "CP0000");
    EXPECT_EQ(now, c);
    EXPECT_EQ(relative, 0);
    EXPECT_NEAR(f.position(), 9, 1e-3);
}

// A listener may take away what the event names: the reached point (by new points), the
// connection or the spline itself. Later listeners then hear that plainly (no connection,
// or a failure logged against their owner), and the frame goes on.
TEST_F(Junction, ListenersThatTakeAwayWhatTheEventNamesLeaveTheOthersAClearAnswer) {
    struct Case {
        const char* name;
        int take;  // 0: A's points, 1: the connection, 2: spline A
    };
    for (const Case& c : {Case{"points", 0}, Case{"connection", 1}, Case{"spline", 2}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Spline& road = spline("Road", namedPoints({{0, 0, 0}, {20, 0, 0}}));
        Spline& side = spline("Side", namedPoints({{20, 0, 0}, {20, 0, 30}}));
        SplineConnection& joint = connect({{&road, "CP0001"}, {&side, "CP0000"}});
        SplineFollower& f = follower(&road, 15, 10);
        auto& owner = f.object().addComponent<Recorder>();
        f.addControlPointListener(owner, [&](ControlPointReached& e) {
            if (c.take == 0)
                e.spline().setControlPoints(namedPoints({{0, 0, 0}}));
            else if (c.take == 1)
                world.destroyImmediate(joint.object());
            else
                world.destroyImmediate(road.object());
        });
        std::string heard;
        bool connected = true;
        f.addControlPointListener(owner, [&](ControlPointReached& e) {
            connected = e.connection() != nullptr;
            heard = e.controlPoint().name;
        });
        frames(10);  // reaches CP0001 of the road
        if (c.take == 1) {
            EXPECT_FALSE(connected);
            EXPECT_EQ(heard, "CP0001");
        } else {
            EXPECT_TRUE(heard.empty());
            EXPECT_TRUE(log.contains(LogLevel::Error, "control-point listener"));
        }
        frames(2);
        world.destroyImmediate(f.object());
    }
}

TEST_F(Junction, AJoinedPointThatIsNotThereIsRefusedAndNothingChanges) {
    LogCapture log;
    SplineFollower& f = follower(a, 15, 10);
    Recorder& r = listen(f);
    r.followAt = 2;
    frames(10);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no joined point 2 (it has 2)"));
    EXPECT_EQ(f.spline(), a);
    EXPECT_EQ(f.position(), 20);
}

TEST_F(Following, AnOpenEndStopsTheFollowerAndIsRaisedOnce) {
    Spline& s = road();
    SplineFollower& f = follower(&s, 35, 10);
    Recorder& r = listen(f);
    frames(10);  // 5 to the end, 5 more wanted
    EXPECT_EQ(f.position(), 40);
    EXPECT_TRUE(f.atEnd());
    frames(10);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0004"));
    EXPECT_TRUE(f.isPlaying());
    EXPECT_EQ(f.speed(), 10);
    f.setSpeed(-10);  // drives back off the end
    frames(10);
    EXPECT_NEAR(f.position(), 30, 1e-3);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0004", "CP0003"));
    EXPECT_FALSE(f.atEnd());
}

TEST_F(Following, AClosedSplineWrapsPastItsFirstPoint) {
    Spline& s = spline("Square", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}),
                       false, true);
    SplineFollower& f = follower(&s, 35, 10);
    Recorder& r = listen(f);
    frames(10);
    EXPECT_NEAR(f.position(), 5, 1e-3);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0000"));
    EXPECT_NEAR(r.seen[0].position, 0, 1e-6);
    f.setSpeed(-10);
    frames(10);  // 5 -> back past CP0000 -> 35
    EXPECT_NEAR(f.position(), 35, 1e-3);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0000", "CP0000"));
    frames(10);  // 35 -> 25, past CP0003 at 30
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0000", "CP0000", "CP0003"));
}

// Frame by frame a follower stands where the plain sample of its position lies and faces
// that sample's tangent (damped: turns toward it), bit for bit; a frame that passes no
// point moves it by exactly its speed times the frame, wrapped on a closed spline and
// clamped on an open one; every point passed is raised on its own position, a point landed
// on exactly included. Forwards and backwards over a closed spline's seam, up to an open
// end, damped, and while the spline is edited, measured again, moved or its parent moved,
// the follower's parent moves, or its speed, position or play state change.
TEST_F(Following, PlacementIsThePlainSampleBitForBit) {
    enum Edit {
        kNone,
        kPoints,       // other control points, as many, and back; then fewer
        kMoveSpline,   // the spline's object moves, and back
        kMoveRoads,    // the spline's parent moves and turns, and back
        kRebuild,      // the spline's object scaled and measured again, then scaled back
        kClosedData,   // the closed flag written as scene data, and back
        kSmoothData,   // the same for the smooth flag
        kPointsData,   // fewer control points written as scene data, and back
        kSplineData,   // the follower's spline written as scene data: another one, and back
        kSpeed,        // the other way, faster, then slower
        kJump,         // new positions
        kPause,        // paused, then played again
        kMoveCarrier,  // the follower's parent moves, then turns (a hair, damped)
    };
    enum Layout { kBend, kSquare, kLine };
    struct Case {
        const char* name;
        Layout layout;
        bool closed;
        float start, speed;
        Edit edit = kNone;
        float damping = 0;
        double frame = 1.0 / 60;
        bool deep = false;  // the spline two levels below the roads, not one
    };
    const Case cases[] = {
        {"closed, forwards over the seam", kBend, true, 40, 7},
        {"closed, backwards over the seam", kBend, true, 3, -7},
        {"open, up to the end", kBend, false, 25, 9},
        {"open, back to the start", kBend, false, 8, -9},
        {"points changed", kBend, true, 10, 8, kPoints},
        {"object moved", kBend, true, 10, -8, kMoveSpline},
        {"parent of the spline moved", kBend, true, 10, 8, kMoveRoads},
        {"top of a deeper spline moved", kBend, true, 10, 8, kMoveRoads, 0, 1.0 / 60, true},
        {"deeper spline moved", kBend, true, 10, -8, kMoveSpline, 0, 1.0 / 60, true},
        {"measured again when moved", kBend, true, 10, 8, kRebuild},
        {"closed flag written as data", kBend, true, 10, 8, kClosedData},
        {"smooth flag written as data", kBend, true, 10, 8, kSmoothData},
        {"spline written as data", kBend, true, 10, 8, kSplineData},
        {"points written as data", kBend, true, 10, 8, kPointsData},
        {"speed changed", kBend, true, 10, 8, kSpeed},
        {"position set", kBend, true, 10, 8, kJump},
        {"paused and played", kBend, true, 10, 8, kPause},
        {"follower's parent moved", kBend, true, 10, 8, kMoveCarrier},
        // Whole lengths and a step of a quarter: every point is landed on exactly.
        {"landing on points, forwards", kSquare, true, 5, 1, kNone, 0, 0.25},
        {"landing on points, backwards", kSquare, true, 35, -1, kNone, 0, 0.25},
        {"damped on a straight road", kLine, false, 2, 6, kNone, 0.5f},
        {"damped round the bends", kBend, true, 10, 8, kNone, 0.5f},
        {"damped round the bends, follower's parent moved", kBend, true, 10, 8, kMoveCarrier, 0.5f},
        {"damped, follower's parent moved", kLine, false, 2, 6, kMoveCarrier, 0.5f},
    };
    const auto bits = [](const auto& v) {
        std::vector<uint32_t> b(sizeof v / 4);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SplineControlPoint> points;
        if (c.layout == kBend)
            points = namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {-0.0f, 1, 20}});
        else if (c.layout == kSquare)
            points = namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
        else
            points = namedPoints({{0, 0, 0}, {7, 0, 3}, {14, 0, 6}, {35, 0, 15}});
        // The other spline for kSplineData: the same lengths half a unit higher.
        std::vector<SplineControlPoint> raised = points;
        for (SplineControlPoint& point : raised)
            point.position.y += 0.5f;
        Spline& s = spline(c.name, std::move(points), false, c.closed);
        SceneObject& roads = world.createObject(std::string("Roads for ") + c.name);
        SceneObject& district = world.createObject("District", &roads);
        s.object().setParent(c.deep ? &district : &roads);
        Spline& other =
            spline(std::string("Other for ") + c.name, std::move(raised), false, c.closed);
        SceneObject& carrier = world.createObject("Carrier");
        SplineFollower& f = follower(&s, c.start, c.speed);
        f.setDampingDirection(c.damping);
        f.object().setParent(&carrier);
        Recorder& r = listen(f);
        // Written as the follower writes, so that it holds the same bits through its parent.
        SceneObject& reference = world.createObject("Reference", &carrier);
        frames(1, c.frame);
        int quiet = 0;
        bool landed = false;
        for (int frame = 0; frame < 400; ++frame) {
            // Edits at frames 100, 115, ... 190, each undone at the next, then one at 200.
            const int k = (frame - 100) / 15;
            const bool tick = frame >= 100 && frame < 200 && (frame - 100) % 15 == 0;
            const bool change = tick && k % 2 == 0, undo = tick && k % 2 == 1;
            const bool last = frame == 200;
            Transform& spot = s.object().transform();
            switch (c.edit) {
                case kPoints:
                    if (change)
                        s.setControlPoints(
                            namedPoints({{0, 0, 0}, {0, 0, 12}, {12, 0, 12}, {12, 0, 0}}));
                    if (undo)
                        s.setControlPoints(
                            namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {-0.0f, 1, 20}}));
                    if (last)
                        s.setControlPoints(namedPoints({{0, 0, 0}, {0, 0, 12}, {12, 0, 12}}));
                    break;
                case kMoveSpline:
                    if (change || undo)
                        spot.setLocalPosition(change ? Vec3{0, 2, 0} : Vec3{});
                    break;
                case kRebuild:
                    // Measured at twice the size, then back to size one with those lengths.
                    if (change || undo)
                        spot.setLocalScale(change ? Vec3{2, 2, 2} : Vec3{1, 1, 1});
                    if (change || last)
                        s.rebuild();
                    break;
                case kMoveRoads:
                    if (change || undo) {
                        roads.transform().setLocalPosition(change ? Vec3{0, 0, 3} : Vec3{});
                        roads.transform().setLocalRotation(change ? Quat::euler({0, 30, 0})
                                                                  : Quat::identity());
                    }
                    break;
                case kClosedData:
                case kSmoothData:
                    if (change || undo) {
                        FieldStub ctx;
                        const bool closedField = c.edit == kClosedData;
                        const bool value = closedField ? undo : change;
                        s.type()->field(closedField ? "closed" : "smooth")->read(s, value, ctx);
                        ASSERT_EQ(closedField ? s.closed() : s.smooth(), value);
                    }
                    break;
                case kPointsData:
                    if (change || undo) {
                        FieldStub ctx;
                        nlohmann::json list = nlohmann::json::array();
                        for (const SplineControlPoint& point :
                             undo
                                 ? namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {-0.0f, 1, 20}})
                                 : namedPoints({{0, 0, 0}, {0, 0, 12}, {12, 0, 12}}))
                            list.push_back(
                                {{"name", point.name},
                                 {"position",
                                  {point.position.x, point.position.y, point.position.z}}});
                        s.type()->field("controlPoints")->read(s, list, ctx);
                        ASSERT_EQ(s.controlPointCount(), undo ? 4 : 3);
                    }
                    break;
                case kSplineData:
                    if (change || undo) {
                        FieldStub ctx;
                        const std::string path =
                            change ? other.object().path() : roads.name() + "/" + c.name;
                        f.type()->field("spline")->read(f, path, ctx);
                        ctx.resolve(world);
                        ASSERT_EQ(f.spline(), change ? &other : &s);
                    }
                    break;
                case kSpeed:
                    if (tick)
                        f.setSpeed(change ? -12.0f + static_cast<float>(k) : 3.0f);
                    break;
                case kJump:
                    if (tick)
                        f.setPosition((change ? 23.5f : 2.0f) + static_cast<float>(k));
                    break;
                case kPause:
                    if (change)
                        f.pause();
                    if (undo)
                        f.play();
                    break;
                case kMoveCarrier:
                    if (change)
                        carrier.transform().setLocalPosition({0, 2, 5.0f + static_cast<float>(k)});
                    if (undo) {
                        // Damped, within the reached heading: the goal is written, not turned to.
                        const float degrees =
                            (c.damping <= 0 ? 45.0f : 0.01f) * static_cast<float>(k);
                        carrier.transform().setLocalRotation(Quat::euler({0, degrees, 0}));
                    }
                    break;
                case kNone:
                    break;
            }
            const float before = f.position();
            const size_t seenBefore = r.seen.size();
            const Quat turnedFrom = f.transform().rotation();
            frames(1, c.frame);
            Spline& now = *f.spline();
            Vec3 p, t;
            now.sample(f.position(), p, t);
            // Damped, the facing turns toward the tangent's by 1 - e^(-dt / damping) of the
            // way, and is set once within a twentieth of a degree (kept when it is there).
            Quat q = Quat::facing(t);
            bool kept = false;
            if (c.damping > 0 && f.isPlaying()) {
                const Quat& a = turnedFrom;
                const float d = a.x * q.x + a.y * q.y + a.z * q.z + a.w * q.w;
                if (std::fabs(d) >= 1.0f - 1e-7f)
                    kept = a == q;
                else
                    q = slerp(a, q, 1.0f - std::exp(-world.clock().deltaTime() / c.damping));
            }
            reference.transform().setPositionAndRotation(p, q);
            ASSERT_EQ(bits(f.transform().position()), bits(reference.transform().position()))
                << "frame " << frame;
            ASSERT_EQ(bits(f.transform().rotation()),
                      bits(kept ? turnedFrom : reference.transform().rotation()))
                << "frame " << frame;
            for (size_t i = seenBefore; i < r.seen.size(); ++i) {
                const int index = now.findControlPoint(r.seen[i].point);
                EXPECT_EQ(bits(r.seen[i].position), bits(now.controlPointPosition(index)));
                landed = landed || r.seen[i].remaining == 0;
            }
            if (r.seen.size() != seenBefore)
                continue;
            ++quiet;
            const bool closed = now.closed();
            const float delta = f.isPlaying() ? f.speed() * world.clock().deltaTime() : 0.0f;
            const float len = now.length();
            const float here = (closed && delta < 0 && before <= 0) ? len : before;
            const float expected = delta == 0 ? before
                                   : closed   ? now.normalizeDistance(here + delta)
                                              : std::clamp(here + delta, 0.0f, len);
            ASSERT_EQ(bits(f.position()), bits(expected)) << "frame " << frame;
            // and it passed no point on the way (point 0 of a closed spline lies at both ends)
            const float to = here + delta;
            for (int i = 0; i <= now.controlPointCount(); ++i) {
                if (i == now.controlPointCount() && !closed)
                    break;
                const float at = i < now.controlPointCount() ? now.controlPointPosition(i) : len;
                const bool passed = delta > 0 ? here < at && at <= to : to <= at && at < here;
                EXPECT_FALSE(passed) << "point " << i << " at frame " << frame;
            }
        }
        EXPECT_GT(quiet, 300);
        EXPECT_FALSE(r.seen.empty());
        if (c.closed && c.edit == kNone) {
            EXPECT_THAT(r.points(), ::testing::Contains("CP0000"));  // over the seam
        }
        if (c.layout == kSquare) {
            EXPECT_TRUE(landed);
        }
        world.destroyImmediate(f.object());
        world.destroyImmediate(carrier);
    }
}

// Hears which objects' poses change.
class PoseCounter : public WorldSystem {
  public:
    int changes = 0;
    void poseChanged(SceneObject&) override { ++changes; }
};

// A follower standing still (no speed, a speed too small to move it, or held at an open
// end) leaves its object alone frame after frame, damped or not; once something else moves
// or turns the object, the next frame puts it back.
TEST_F(Following, AFollowerStandingStillLeavesItsObjectAlone) {
    struct Case {
        const char* name;
        float start, speed, damping;
        bool creep = false;  // drives a while, then on at a speed that moves it by nothing
    };
    const Case cases[] = {
        {"no speed", 15, 0, 0},
        {"no speed, damped", 15, 0, 0.5f},
        {"at the open end", 40, 10, 0},
        {"at the open end, damped", 40, 10, 0.5f},
        {"too slow to move", 15, 2, 0, true},
        {"too slow to move, damped", 15, 2, 0.5f, true},
    };
    Spline& s = spline("Bend", namedPoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {30, 0, 10}}));
    PoseCounter counter;
    world.addSystem(counter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplineFollower& f = follower(&s, c.start, c.speed);
        f.setDampingDirection(c.damping);
        Transform& tf = f.transform();
        world.addPoseWatcher(f.object(), 1);
        if (c.creep) {
            frames(10);
            f.setSpeed(1e-6f);  // a ten-millionth of a unit a frame, far below a float step here
        }
        frames(30);  // bound and placed
        const Vec3 at = tf.position();
        const Quat facing = tf.rotation();
        counter.changes = 0;
        frames(5);
        EXPECT_EQ(counter.changes, 0);
        tf.setLocalPosition({1, 2, 3});
        tf.setLocalRotation(Quat::euler({0, 45, 0}));
        counter.changes = 0;
        frames(150);  // long enough for the damped turn back to come to rest
        EXPECT_GT(counter.changes, 0);
        EXPECT_EQ(tf.position(), at);
        if (c.damping == 0)
            EXPECT_EQ(tf.rotation(), facing);
        else
            expectNear(tf.forward(), facing.rotate(Vec3::forward()), 1e-3f);
        counter.changes = 0;
        frames(5);
        EXPECT_EQ(counter.changes, 0);
        world.destroyImmediate(f.object());
    }
    world.removeSystem(counter);
}

TEST_F(Following, RepeatedSubscriptionsOfOneHandlerCountOnce) {
    Spline& s = road();
    SplineFollower& f = follower(&s, 5, 50);
    Recorder& r = listen(f);
    const auto id = f.addControlPointListener<&Recorder::OnCPReached>(r);
    EXPECT_EQ(f.addControlPointListener<&Recorder::OnCPReached>(r), id);
    EXPECT_EQ(f.listenerCount(), 1);
    frames(1);
    EXPECT_EQ(r.seen.size(), 1u);
    f.removeControlPointListener(id);
    frames(1);  // 10 -> 15: nothing to hear anyway
    f.setPosition(5);
    frames(1);
    EXPECT_EQ(r.seen.size(), 1u);
}

TEST_F(Following, ListenersOfDestroyedOwnersAreDroppedAndFailuresStayWithTheirOwner) {
    LogCapture log;
    Spline& s = road();
    SplineFollower& f = follower(&s, 5, 100);
    SceneObject& gone = world.createObject("Gone");
    Recorder& dead = gone.addComponent<Recorder>();
    f.addControlPointListener<&Recorder::OnCPReached>(dead);
    SceneObject& faulty = world.createObject("Faulty");
    Recorder& thrower = faulty.addComponent<Recorder>();
    f.addControlPointListener(thrower,
                              [](ControlPointReached&) { throw std::runtime_error("boom"); });
    Recorder& r = listen(f);
    world.destroyImmediate(gone);
    frames(1);  // 5 -> 15
    EXPECT_EQ(f.listenerCount(), 2);
    EXPECT_THAT(r.points(), ::testing::ElementsAre("CP0001"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
    EXPECT_NEAR(f.position(), 15, 1e-3);
}

TEST_F(Following, ARingOfPointsInOneStepIsCutShort) {
    LogCapture log;
    Spline& s =
        spline("Tiny", namedPoints({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}), false, true);
    SplineFollower& f = follower(&s, 0, 1e5f);
    Recorder& r = listen(f);
    frames(1);
    EXPECT_EQ(r.seen.size(), 64u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "64 control points in one step"));
    EXPECT_TRUE(std::isfinite(f.position()));
}

}  // namespace
}  // namespace cb::testing
