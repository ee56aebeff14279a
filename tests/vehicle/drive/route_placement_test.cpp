// Route placement when a driving task becomes active, and the stop manager's showing and
// hiding of stops, turn groups and simple-turn groups.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "drive_fixture.h"
#include "platform/spline/spline.h"
#include "vehicle/JunctionController.h"
#include "vehicle/ParkingParentDetection.h"
#include "vehicle/PlayerConfig.h"

namespace cb::test {
namespace {

using RoutePlacement = DriveTest;

// The heading in degrees: a parking group or body part that has been turned about reads 180 and
// one left as placed reads 0.
float yaw(const Transform& t) {
    return t.eulerAngles().y;
}

// `stop` counts from 1, as the scene's object names do. The lookup throws when the object or
// component is missing, so the reference returned is always valid.
ParkingParentDetection& parking(const DriveTest& t, int stop) {
    return t.component<ParkingParentDetection>("Game/Env1/Stops/Stop" + std::to_string(stop) +
                                               "/Parking");
}

// Uses load() rather than loadReady(), because the first log lines are due in the scene's very
// first frame; the lines naming the followers and their placement are checked three frames later.
TEST_F(RoutePlacement, FirstLegPutsTheVehicleOnItsRouteAndReadiesTheStop) {
    load();
    EXPECT_TRUE(log.contains(LogLevel::Info, "currentBusStop:Stop1"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "parkingTransform:Parking"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_ParkingParentDetection.direction:1"));
    frames(3);
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_SplineControllers [0]:Front"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_SplineControllers [1]:Back"));
    SplineFollower& f = front();
    ASSERT_TRUE(f.initialized());
    EXPECT_EQ(f.spline(), &component<Spline>("Game/Env1/Road"));
    EXPECT_EQ(back().spline(), f.spline());
    // The followers stand 25 units apart, 35 = 10 + 25; the reverse leg below keeps the same gap
    // with 325 and 300.
    EXPECT_FLOAT_EQ(f.position(), 35);
    EXPECT_FLOAT_EQ(back().position(), 10);
    // The road is straight and runs along z, so a position on it can be read directly as a world
    // z.
    EXPECT_NEAR(at("Game/Bus/Front").transform().position().z, 35, 1e-3);
    EXPECT_NEAR(at("Game/Bus/Back").transform().position().z, 10, 1e-3);

    EXPECT_TRUE(shown("Game/Env1/Stops/Stop1"));
    // Objects that are switched off are still found by path and a wrong path throws, so false here
    // means hidden, not missing.
    EXPECT_FALSE(shown("Game/Env1/Stops/Stop2"));
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop1/Parking"));
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop1/Waiting"));
    EXPECT_EQ(stops().busStopnumber, 1);
    EXPECT_EQ(stops().currentBusStop(), &at("Game/Env1/Stops/Stop1"));

    EXPECT_TRUE(shown("Game/Env1/Markers/Forward1"));
    EXPECT_TRUE(shown("Game/Env1/Markers/Forward2"));
    EXPECT_FALSE(shown("Game/Env1/Markers/Reverse1"));
    EXPECT_EQ(train().direction, 1);
    EXPECT_EQ(parking(*this, 1).direction, 1);
    EXPECT_NEAR(yaw(parking(*this, 1).transform()), 0, 1e-3);

    // Forward: body part i under follower i, yaw 0.
    EXPECT_EQ(at("Game/Bus/Front/FrontPart").parent(), &at("Game/Bus/Front"));
    EXPECT_EQ(at("Game/Bus/Back/BackPart").parent(), &at("Game/Bus/Back"));
    EXPECT_NEAR(yaw(at("Game/Bus/Front/FrontPart").transform()), 0, 1e-3);
    // Re-hung where it stood: level with its follower, which then carried it to 35.
    EXPECT_NEAR(at("Game/Bus/Front/FrontPart").transform().localPosition().z, 0, 1e-3);
    EXPECT_NEAR(at("Game/Bus/Front/FrontPart").transform().position().z, 35, 1e-3);
}

// Starts from the forward set-up that loading leaves behind, so each check sees a change:
// direction 1 to -1, yaw 0 to 180, and the body parts moved to the other follower.
TEST_F(RoutePlacement, ReverseLegTurnsTheParkingGroupOnceAndSwapsTheBodyParts) {
    loadReady();
    activate("ReverseLeg");
    frame();
    EXPECT_EQ(train().direction, -1);
    EXPECT_EQ(parking(*this, 1).direction, -1);
    EXPECT_NEAR(yaw(parking(*this, 1).transform()), 180, 1e-3);
    EXPECT_FALSE(shown("Game/Env1/Markers/Forward1"));
    EXPECT_FALSE(shown("Game/Env1/Markers/Forward2"));
    EXPECT_TRUE(shown("Game/Env1/Markers/Reverse1"));
    EXPECT_FLOAT_EQ(front().position(), 325);
    EXPECT_FLOAT_EQ(back().position(), 300);

    // Body part 0 hangs under the trailing follower, part 1 under the leading one, each
    // turned about.
    SceneObject& frontPart = at("Game/Bus/Back/FrontPart");
    // These lookups are checks too: a part still hanging under its old follower is not at this
    // path, and the lookup throws.
    SceneObject& backPart = at("Game/Bus/Front/BackPart");
    EXPECT_NEAR(yaw(frontPart.transform()), 180, 1e-3);
    EXPECT_NEAR(yaw(backPart.transform()), 180, 1e-3);

    // A second reverse leg at the same stop leaves the group as it stands.
    activate("ReverseLeg", false);
    // Switching the task off and on runs its set-up again. The group already has direction -1, so
    // it must not turn; another half turn would bring the yaw from 180 back to 0.
    activate("ReverseLeg");
    EXPECT_NEAR(yaw(parking(*this, 1).transform()), 180, 1e-3);
    EXPECT_EQ(parking(*this, 1).direction, -1);
    EXPECT_EQ(frontPart.parent(), &at("Game/Bus/Back"));
}

// Stop 2's parking group starts with direction -1, so here it is the forward leg that has to turn
// it. A yaw of 180 therefore means "turned from where the scene placed it", not "reverse": at stop
// 1 it goes with direction -1, at stop 2 with 1.
TEST_F(RoutePlacement, ForwardLegTurnsAGroupFacingTheOtherWayAndKeepsEarlierStopsShown) {
    loadReady();
    ASSERT_EQ(parking(*this, 2).direction, -1);
    // Drops what loading logged, so that the "True" lines counted below come from this leg alone.
    log.clear();
    activate("ForwardLeg");
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop1"));  // not hidden by this leg
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop2"));
    EXPECT_EQ(stops().busStopnumber, 2);
    EXPECT_EQ(parking(*this, 2).direction, 1);
    EXPECT_NEAR(yaw(parking(*this, 2).transform()), 180, 1e-3);
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop2/Parking"));
    // followDirection reaches both followers' junction checks.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const LogCapture::Line& l) { return l.message == "True"; }),
              2);
    // Two log lines could both come from one follower, so each follower's own flag is read as
    // well.
    EXPECT_TRUE(component<JunctionController>("Game/Bus/Front").followDirection);
    EXPECT_TRUE(component<JunctionController>("Game/Bus/Back").followDirection);
    // Everything above holds as soon as the task is switched on; the followers' new position is
    // checked only after a frame.
    frame();
    EXPECT_FLOAT_EQ(back().position(), 100);
}

TEST_F(RoutePlacement, LegWithoutDrivingTaskShowsTheStopAndSetsTheSenseOnly) {
    loadReady();
    const float before = back().position();
    activate("BareLeg");
    // The throttle is at zero, so nothing but a placement could move the vehicle in these frames.
    frames(2);
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop3"));
    EXPECT_FALSE(at("Game/Env1/Stops/Stop3/Parking").activeSelf());
    EXPECT_FALSE(at("Game/Env1/Stops/Stop3/Waiting").activeSelf());
    EXPECT_EQ(train().direction, -1);
    EXPECT_EQ(parking(*this, 3).direction, -1);
    // No starting point: the vehicle stays where the previous leg left it.
    EXPECT_FLOAT_EQ(back().position(), before);
}

// The log is cleared after loading, so only errors from the set-ups count. The empty
// `_trainInputController` shows that the set-up never got as far as the vehicle.
TEST_F(RoutePlacement, WithoutAGameControllerTheSetUpsDoNothing) {
    load(1, kNoGame);
    log.clear();
    for (const char* task : {"ForwardLeg", "ReverseLeg", "BareLeg", "Picking", "NoTurns"}) {
        activate(task);
        activate(task, false);
    }
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_FALSE(component<PlayerConfig>("Tasks/ForwardLeg")._trainInputController);
}

// Groups count from 0 here (1 is GroupB, 2 is GroupC), unlike stops and getTurn, which count from
// 1. The flag says whether the other groups are hidden first; -1 with the flag set hides them all
// and shows none.
TEST_F(RoutePlacement, LockTurnsHidesAllOrShowsOneGroup) {
    loadReady();
    stops().LockTurns(-1, true);
    for (const char* g : {"GroupA", "GroupB", "GroupC"})
        EXPECT_FALSE(shown(std::string("Game/Env1/TurnGroups/") + g)) << g;
    // Switched on by hand so that the next call, with the flag false, can be seen to leave it on.
    at("Game/Env1/TurnGroups/GroupA").setActive(true);
    stops().LockTurns(2, false);
    EXPECT_TRUE(shown("Game/Env1/TurnGroups/GroupA"));
    EXPECT_FALSE(shown("Game/Env1/TurnGroups/GroupB"));
    EXPECT_TRUE(shown("Game/Env1/TurnGroups/GroupC"));
    stops().LockTurns(1, true);
    EXPECT_FALSE(shown("Game/Env1/TurnGroups/GroupA"));
    EXPECT_TRUE(shown("Game/Env1/TurnGroups/GroupB"));
    EXPECT_FALSE(shown("Game/Env1/TurnGroups/GroupC"));
}

// The scene has three stops, so 4 is one past the end and 0 one before the start. The hiding still
// happens for such a number, but busStopnumber keeps the last valid stop.
TEST_F(RoutePlacement, StopNumbersOutsideTheListShowNothing) {
    loadReady();
    for (int number : {0, 4, -1}) {
        stops().LockBusStops(number, true);
        EXPECT_EQ(stops().busStopnumber, 1) << number;
    }
    // Hidden as asked, none shown.
    EXPECT_FALSE(shown("Game/Env1/Stops/Stop1"));
    EXPECT_FALSE(shown("Game/Env1/Stops/Stop3"));
}

TEST_F(RoutePlacement, CurrentStopAndTurnsOutsideTheirListsGiveNothingAndAnError) {
    loadReady();
    EXPECT_EQ(stops().getTurn(1), &at("Game/Env1/TurnGroups/GroupA/TurnA"));
    EXPECT_EQ(stops().getTurn(3), &at("Game/Env1/TurnGroups/GroupC/TurnC"));
    // The last value is the smallest int, for which `number - 1` would overflow. It is written as
    // a subtraction because 2147483648 does not fit an int.
    for (int number : {0, 4, -2147483647 - 1}) {
        // Cleared for each number, or the error from the one before would satisfy the check.
        log.clear();
        EXPECT_EQ(stops().getTurn(number), nullptr) << number;
        EXPECT_TRUE(log.contains(LogLevel::Error, "there is no turn")) << number;
    }
    // A manager that belongs to no scene and has had no stop chosen.
    BusStopManager fresh;
    log.clear();
    EXPECT_EQ(fresh.currentBusStop(), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "there is no current stop"));
}

TEST(RouteData, TheValidatorFlagsTheBrokenVehicleAndStopData) {
    std::vector<std::string> problems;
    for (const SceneProblem& p : validateScenes(driveDataDir()))
        problems.push_back(p.toString());
    // The matcher pairs problems and expectations one to one in any order, so an additional
    // problem reported for any scene in the directory fails the test just as a missing one does.
    EXPECT_THAT(
        problems,
        ::testing::UnorderedElementsAre(
            ::testing::HasSubstr("Turns[0] (\"Loose\") has no parent object"),
            ::testing::HasSubstr("SimpleTurnsForward[0] is empty"),
            ::testing::HasSubstr("destBusTopNumber is 2, but \"Game/Env\" has 1 stops"),
            ::testing::HasSubstr("destBusTopNumber is 0; stops count from 1"),
            ::testing::HasSubstr("m_SplineControllers has 1 entries"),
            ::testing::HasSubstr("turnsActive[0] is -1; turns count from 0"),
            ::testing::HasSubstr("turnsActive[1] is 3, but \"Game/Env\" has 1 turns"),
            ::testing::HasSubstr("the view configuration lists 3 body parts for 1 followers")));
}

}  // namespace
}  // namespace cb::test
