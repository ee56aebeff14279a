// What driving and passenger task objects set up when they become active: the HUD, the
// vehicle camera, the turn groups and the riding passengers; and the doors.
#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "platform/ui/button.h"
#include "vehicle/JunctionType.h"
#include "vehicle/PassengersController.h"

namespace cb::test {
namespace {

using TaskSetup = DriveTest;

// Entries of turnsActive are zero-based positions in this order: 0 stands for GroupA, 1 for GroupB
// and 2 for GroupC.
constexpr const char* kGroups[] = {"Game/Env1/TurnGroups/GroupA", "Game/Env1/TurnGroups/GroupB",
                                   "Game/Env1/TurnGroups/GroupC"};

TEST_F(TaskSetup, DrivingTaskShowsTheControlsAndOnlyItsTurns) {
    loadReady();
    EXPECT_FALSE(shown("Canvas/HUD/OpenDoorButton"));
    EXPECT_FALSE(shown("Canvas/HUD/CloseDoorButton"));
    EXPECT_TRUE(shown("Canvas/HUD/PlayerUI"));
    // turnsActive 0 and 2: the first and third groups, with their junctions marked.
    EXPECT_TRUE(shown(kGroups[0]));
    EXPECT_FALSE(shown(kGroups[1]));
    EXPECT_TRUE(shown(kGroups[2]));
    EXPECT_TRUE(component<JunctionType>("Game/Env1/TurnGroups/GroupA/TurnA").shouldTurn);
    // GroupB carries its JunctionType on the group object itself, while A and C carry theirs on a
    // turn below it, so the path stops one level earlier here.
    EXPECT_FALSE(component<JunctionType>("Game/Env1/TurnGroups/GroupB").shouldTurn);
    EXPECT_TRUE(component<JunctionType>("Game/Env1/TurnGroups/GroupC/TurnC").shouldTurn);
}

// loadReady() leaves TurnA marked by the first driving task. Activating a task with no turns hides
// the three groups but does not reset shouldTurn, so a mark outlives the leg that set it.
TEST_F(TaskSetup, EmptyTurnListHidesEveryTurnGroupAndMarksOfEarlierLegsStay) {
    loadReady();
    activate("NoTurns");
    for (const char* g : kGroups)
        EXPECT_FALSE(shown(g)) << g;
    EXPECT_TRUE(component<JunctionType>("Game/Env1/TurnGroups/GroupA/TurnA").shouldTurn);
}

TEST_F(TaskSetup, TurnOutsideTheListIsSkippedWithAnError) {
    loadReady();
    // Emptied here so that the error looked for below can only come from activating BadTurns.
    log.clear();
    activate("BadTurns");  // turnsActive [7, 1]
    // The message counts turns from one, so the zero-based entry 7 is reported as turn 8. The bad
    // entry does not end the loop over the list: entry 1 after it still shows and marks GroupB.
    EXPECT_TRUE(log.contains(LogLevel::Error, "there is no turn 8"));
    EXPECT_FALSE(shown(kGroups[0]));
    EXPECT_TRUE(shown(kGroups[1]));
    EXPECT_TRUE(component<JunctionType>("Game/Env1/TurnGroups/GroupB").shouldTurn);
}

TEST_F(TaskSetup, JunctionAboveTheTurnEntryIsMarked) {
    loadReady();
    activate("ReverseLeg");  // turnsActive [1]: TurnB, whose JunctionType sits on its group
    EXPECT_FALSE(shown(kGroups[0]));
    EXPECT_TRUE(shown(kGroups[1]));
    EXPECT_FALSE(shown(kGroups[2]));
    EXPECT_TRUE(component<JunctionType>("Game/Env1/TurnGroups/GroupB").shouldTurn);
}

TEST_F(TaskSetup, DrivingTaskAimsTheCameraAgainAtTheViewBeforeThePassengerTask) {
    // indexFound is the view index in place before the driving task starts, aimedAt the view it
    // must then use. An index of -1 falls back to view 0; 0, 1 and 2 are kept.
    struct Case {
        int indexFound;
        int aimedAt;
    };
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.indexFound);
        loadReady();
        VehicleCameraController& cam = camera();
        // Mode and target start out different from what is expected, so the checks fail if
        // activation leaves either alone. The index could not show that by itself, since three of
        // the four cases keep it.
        cam.mode = VehicleCameraMode::Manual;
        cam.target = &at("Game/Bus/Views/Platform");
        cam.currentViewIndex = c.indexFound;
        activate("NoTurns");
        EXPECT_EQ(cam.mode, VehicleCameraMode::Fixed);
        EXPECT_EQ(cam.currentViewIndex, c.aimedAt);
        EXPECT_EQ(cam.target.get(), &at("Game/Bus/Views/V" + std::to_string(c.aimedAt)));
    }
}

TEST_F(TaskSetup, PassengerTaskShowsTheDoorButtonAndSwitchesTheRidersOnUntilItEnds) {
    loadReady();
    ASSERT_FALSE(shown("Game/Bus/Riders"));
    activate("Picking");
    EXPECT_TRUE(shown("Canvas/HUD/OpenDoorButton"));
    EXPECT_FALSE(shown("Canvas/HUD/CloseDoorButton"));
    EXPECT_FALSE(shown("Canvas/HUD/PlayerUI"));
    EXPECT_EQ(camera().mode, VehicleCameraMode::Fixed);
    EXPECT_EQ(camera().target.get(), &at("Game/Bus/Views/Platform"));
    EXPECT_TRUE(shown("Game/Bus/Riders"));
    EXPECT_TRUE(shown("Game/Bus/MoreRiders"));

    // Ending the task switches every riding group off, also one switched on since.
    at("Game/Bus/MoreRiders").setActive(false);
    // Ends the task while MoreRiders is off, then starts it again with both groups on. The last
    // deactivation must therefore reach groups whose switch was changed by hand in between, not
    // just those in the state the task left them in.
    activate("Picking", false);
    at("Game/Bus/MoreRiders").setActive(true);
    activate("Picking");
    at("Game/Bus/Riders").setActive(false);
    at("Game/Bus/Riders").setActive(true);
    activate("Picking", false);
    EXPECT_FALSE(at("Game/Bus/Riders").activeSelf());
    EXPECT_FALSE(at("Game/Bus/MoreRiders").activeSelf());
}

TEST_F(TaskSetup, VehicleStandsStillDuringThePassengerTask) {
    loadReady();
    throttle().setValue(5);
    seconds(1);
    // The vehicle has to be moving first; otherwise standing still later would prove nothing about
    // the stop.
    ASSERT_GT(front().speed(), 0);
    throttle().setValue(0);
    // The limit of 40 frames turns a vehicle that never halts into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 40 && !train().hasTrainStopped; ++i)
        frame();
    ASSERT_TRUE(train().hasTrainStopped);
    activate("Picking");
    const float pos = front().position();
    throttle().setValue(10);  // the hidden slider is not read
    seconds(1);
    EXPECT_FLOAT_EQ(front().position(), pos);
    EXPECT_TRUE(train().hasTrainStopped);
}

TEST_F(TaskSetup, LevelRunsFromDrivingToPassengersAndBackWithTheCamera) {
    loadReady();
    // View 1 is used because view 0 is also the fallback for an index of -1; returning to V1 shows
    // that the earlier index was kept through the passenger task.
    camera().currentViewIndex = 1;
    levels().ChangeTask();  // the stop is reached: the passenger task
    ASSERT_TRUE(shown("Game/Levels/Level1/PickingTask1"));
    EXPECT_TRUE(shown("Game/Bus/Riders"));
    EXPECT_EQ(camera().target.get(), &at("Game/Bus/Views/Platform"));

    // The close-doors button closes the task through the vehicle.
    ui().CloseDoorButton->setActive(true);
    // The button was switched on by hand because no doors are opened and no passengers walk in
    // this test. The click has to be accepted for the task change below to mean anything.
    ASSERT_TRUE(component<Button>("Canvas/HUD/CloseDoorButton").click());
    EXPECT_FALSE(shown("Game/Levels/Level1/PickingTask1"));
    EXPECT_TRUE(shown("Game/Levels/Level1/DrivingTask2"));
    EXPECT_FALSE(at("Game/Bus/Riders").activeSelf());
    EXPECT_EQ(camera().currentViewIndex, 1);
    EXPECT_EQ(camera().target.get(), &at("Game/Bus/Views/V1"));
    EXPECT_FALSE(shown("Canvas/HUD/OpenDoorButton"));
    EXPECT_TRUE(shown("Canvas/HUD/PlayerUI"));
    EXPECT_EQ(train().direction, -1);
}

using Doors = DriveTest;

TEST_F(Doors, OpeningSendsOnlyTheActiveRidersOut) {
    loadReady();
    at("Game/Bus/Riders").setActive(true);
    ASSERT_FALSE(doorsOpen());
    activate("Picking");
    // Has to follow activate("Picking"), which switches both riding groups on. MoreRiders is then
    // the one inactive group when the doors open, and its waypoint list must stay empty while
    // Riders receives the two door points.
    at("Game/Bus/MoreRiders").setActive(false);
    ASSERT_TRUE(component<Button>("Canvas/HUD/OpenDoorButton").click());
    EXPECT_TRUE(doorsOpen());
    EXPECT_FALSE(shown("Canvas/HUD/OpenDoorButton"));
    EXPECT_EQ(component<PassengersController>("Game/Bus/Riders").doorWaypoints.size(), 2u);
    EXPECT_TRUE(component<PassengersController>("Game/Bus/MoreRiders").doorWaypoints.empty());
}

TEST_F(Doors, ClosingReleasesTheBrakeShowsTheOpenButtonAndClosesTheTaskOnce) {
    loadReady();
    train().ApplyBrake(true);
    train().OpenTrainDoors();
    ASSERT_TRUE(doorsOpen());
    // The starting task number is pinned at 0 so that the 1 expected after closing means one step
    // forward, not two.
    ASSERT_EQ(levels().m_level.currentTaskNo, 0);
    train().CloseTrainDoors();
    EXPECT_FALSE(train().isBrakePressed);
    EXPECT_TRUE(ui().OpenDoorButton->activeSelf());
    EXPECT_FALSE(doorsOpen());
    EXPECT_EQ(levels().m_level.currentTaskNo, 1);
}

}  // namespace
}  // namespace cb::test
