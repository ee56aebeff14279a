// The passenger task at a stop: riders walk out along the door path, the waiting
// passengers walk in once half of the riders are out, and the close-doors button shows
// when every boarder is counted in.
#include <cmath>
#include <string>
#include <vector>

#include "route_fixture.h"
#include "vehicle/VehicleTexts.h"

namespace cb::test {
namespace {

// The paths are string_views, so a test that appends to one wraps it in std::string first.
constexpr std::string_view kRiding = "Game/Bus/Body/Riding";
constexpr std::string_view kSolo = "Game/Bus/Body/RidingSolo";
constexpr std::string_view kWaiting = "Game/Env1/Stops/Stop1/Waiting";

// Tests open the doors through train() and then step frames, watching the groups' counters and
// each figure's forward parameter.
struct DoorTest : RouteTest {
    void SetUp() override {
        play(1);
        driveByHand();
        stops().LockBusStops(1, false);
        // Enabling the group is what collects its passengers and lines them up, so it is done
        // before any test opens the doors.
        at(kWaiting).setActive(true);
        busAt(0);
    }
    PassengersController& group(std::string_view path) const {
        return component<PassengersController>(path);
    }
    // This animator parameter tells whether a figure walks: 0 while it stands, otherwise its pace.
    float forward(std::string_view figure) const {
        return component<Animator>(figure).getFloat(vehicle_texts::kForwardParam);
    }
    std::string rider(int i) const {
        return std::string(kRiding) + "/Slots/Seat" + std::to_string(i) + "/Rider" +
               std::to_string(i);
    }
    // Runs frames until `done` holds; false after `seconds`.
    template <class F>
    bool runUntil(F done, double seconds) {
        // The condition is tested before each frame, so one that already holds runs no frame at
        // all. The test after the loop still counts a condition met by the very last frame.
        for (int i = 0; i < static_cast<int>(seconds / kFrame) && !done(); ++i)
            frame();
        return done();
    }
};

TEST_F(DoorTest, EnablingAGroupLinesItsPassengersUpFacingTheDoor) {
    PassengersController& waiting = group(kWaiting);
    ASSERT_EQ(waiting.anims.size(), 3u);
    EXPECT_EQ(waiting.anims[1].get(),
              &component<Animator>(std::string(kWaiting) + "/Slots/Slot1/GrannyWalker"));
    const Vec3 door = at("Game/Env1/Stops/Stop1/Door").transform().position();
    for (int i = 0; i < 3; ++i) {
        SceneObject& slot = *at(std::string(kWaiting) + "/Slots").child(i);
        const Transform& figure = slot.child(0)->transform();
        EXPECT_LT(distance(figure.position(), slot.transform().position()), 1e-4f);
        // The figure faces the door, so its walk carries it there.
        const Vec3 toDoor = door - figure.position();
        const Vec3 f = figure.forward();
        // The dot product divided by the distance is the cosine of the angle between the figure's
        // facing and the door, as the forward vector has length one. Above 0.999 the figure is
        // less than about 2.6 degrees off.
        const float cosine =
            (f.x * toDoor.x + f.y * toDoor.y + f.z * toDoor.z) / distance(door, figure.position());
        EXPECT_GT(cosine, 0.999f) << "slot " << i;
    }
}

TEST_F(DoorTest, RidersStartOneDelayApartAndWalkTheDoorPathOut) {
    at(kRiding).setActive(true);
    PassengersController& riding = group(kRiding);
    ASSERT_EQ(riding.anims.size(), 6u);
    train().OpenTrainDoors();
    EXPECT_TRUE(component<Animator>("Game/Bus").getBool("ShouldOpen"));
    ASSERT_EQ(riding.doorWaypoints.size(), 2u);
    // One entry per rider, holding the index of the waypoint it is heading for. All six start at 0
    // and end at 2, which is past both waypoints.
    EXPECT_EQ(riding.currentPath, std::vector<int32_t>(6, 0));

    // Rider i starts after (i + 1) x 0.5 s: 0.5, 1.0, 1.5 s.
    const double opened = now();
    for (int i = 0; i < 3; ++i) {
        // Stops one frame short of the due time, so the rider is seen standing first and walking
        // after exactly one more frame. The 1e-9 keeps rounding in the summed times from adding a
        // frame.
        while (now() + kFrame < opened + 0.5 * (i + 1) - 1e-9)
            frame();
        EXPECT_EQ(forward(rider(i)), 0.0f) << "rider " << i << " at " << now() - opened;
        frame();
        EXPECT_FLOAT_EQ(forward(rider(i)), PassengersController::kDefaultPace)
            << "rider " << i << " at " << now() - opened;
    }

    // Each rider passes the door and the point outside, then disappears.
    ASSERT_TRUE(runUntil([&] { return riding.isOutside; }, 20));
    EXPECT_EQ(riding.passengersOutCount, 6);
    EXPECT_EQ(riding.currentPath, std::vector<int32_t>(6, 2));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(shown(rider(i))) << i;
    // The line belongs to the group, not to the rider, so six riders leaving log it once.
    EXPECT_EQ(lines(vehicle_texts::kLogIsOutside), 1);
    // The group stays switched on until the passenger task ends.
    EXPECT_TRUE(shown(kRiding));
}

TEST_F(DoorTest, WaitingPassengersSetOffWhenHalfOfSixRidersAreOut) {
    at(kRiding).setActive(true);
    PassengersController& riding = group(kRiding);
    PassengersController& waiting = group(kWaiting);
    const std::string first = std::string(kWaiting) + "/Slots/Slot0/Walker0";
    train().OpenTrainDoors();
    ASSERT_TRUE(runUntil([&] { return riding.passengersOutCount >= 2; }, 20));
    // Half of six is three, so with two riders out the waiting group must still be standing.
    EXPECT_FALSE(riding.shouldStartMoving);
    EXPECT_EQ(forward(first), 0.0f);

    ASSERT_TRUE(runUntil([&] { return riding.passengersOutCount == 3; }, 20));
    // The flag is up by the end of the frame that counts the third rider, so that frame's time is
    // where the boarders' delays are measured from.
    EXPECT_TRUE(riding.shouldStartMoving);
    const double sent = now();
    // Boarder i starts after i x 0.5 s: 0, 0.5, 1.0 s.
    frame();
    EXPECT_FLOAT_EQ(forward(first), PassengersController::kDefaultPace);
    const std::string granny = std::string(kWaiting) + "/Slots/Slot1/GrannyWalker";
    const std::string child = std::string(kWaiting) + "/Slots/Slot2/ChildWalker";
    while (now() + kFrame < sent + 0.5 - 1e-9)
        frame();
    EXPECT_EQ(forward(granny), 0.0f);
    frame();
    EXPECT_FLOAT_EQ(forward(granny), PassengersController::kGrannyPace);
    while (now() + kFrame < sent + 1.0 - 1e-9)
        frame();
    EXPECT_EQ(forward(child), 0.0f);
    frame();
    EXPECT_FLOAT_EQ(forward(child), PassengersController::kChildPace);
    // Setting off is not boarding: a passenger is counted when it has walked in, so the count is
    // still 0 here.
    EXPECT_EQ(waiting.passengersInCount, 0);
}

TEST_F(DoorTest, CloseDoorsButtonShowsOnceEveryBoarderIsCountedIn) {
    at(kRiding).setActive(true);
    PassengersController& waiting = group(kWaiting);
    train().OpenTrainDoors();
    // Two of three boarders are in. Slot0 has already been hidden, but the button has to wait for
    // the third.
    ASSERT_TRUE(runUntil([&] { return waiting.passengersInCount == 2; }, 30));
    EXPECT_FALSE(shown("Canvas/HUD/CloseDoorButton"));
    EXPECT_FALSE(shown(std::string(kWaiting) + "/Slots/Slot0"));

    ASSERT_TRUE(runUntil([&] { return shown("Canvas/HUD/CloseDoorButton"); }, 30));
    EXPECT_EQ(waiting.passengersInCount, 3);
    EXPECT_TRUE(waiting.isInside);
    // The group switches itself off once the last boarder is in, so activeSelf() is false without
    // the test touching it.
    EXPECT_FALSE(at(kWaiting).activeSelf());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(at(std::string(kWaiting) + "/Slots").child(i)->activeSelf()) << i;
    // Closing the doors closes the passenger task.
    const int task = taskNo();
    train().CloseTrainDoors();
    EXPECT_EQ(taskNo(), task + 1);
}

// A lone rider raises the flag when it starts walking, 0.5 s after the doors open, while
// passengersOutCount is still 0. The group of six has to get three riders out first.
TEST_F(DoorTest, ASingleRiderSendsTheWaitingGroupAtItsFirstStep) {
    at(kSolo).setActive(true);
    PassengersController& solo = group(kSolo);
    train().OpenTrainDoors();
    const double opened = now();
    while (now() + kFrame < opened + 0.5 - 1e-9)
        frame();
    EXPECT_FALSE(solo.shouldStartMoving);
    frame();
    EXPECT_TRUE(solo.shouldStartMoving);
    EXPECT_EQ(solo.passengersOutCount, 0);
}

TEST_F(DoorTest, ARidingGroupWithoutPassengersNeverSendsAnyoneIn) {
    // The seat is moved away before the group is enabled, since the figures are collected at that
    // moment. With none collected, a count of 0 must not pass for half of the riders being out.
    at(std::string(kSolo) + "/Slots/Seat0").setParent(&at("Game/Bus/Body"));
    at(kSolo).setActive(true);
    PassengersController& solo = group(kSolo);
    EXPECT_TRUE(solo.anims.empty());
    train().OpenTrainDoors();
    runFor(5);
    EXPECT_FALSE(solo.shouldStartMoving);
    EXPECT_EQ(group(kWaiting).passengersInCount, 0);
    EXPECT_FALSE(shown("Canvas/HUD/CloseDoorButton"));
}

TEST_F(DoorTest, AWaypointIsReachedBelowOneUnit) {
    at(kSolo).setActive(true);
    PassengersController& solo = group(kSolo);
    const std::string figure = std::string(kSolo) + "/Slots/Seat0/Solo";
    // With motionScale at 0 the walk animation does not carry the figure along, so the distances
    // set below stay exact.
    component<Animator>(figure).motionScale = 0;  // stands where the test puts it
    train().OpenTrainDoors();
    // Lets the rider's 0.5 s delay run out, so that it is already walking towards waypoint 0 when
    // it is placed.
    runFor(0.5);
    const Vec3 door = at("Game/Bus/Body/DoorPath/WP0").transform().position();
    Transform& t = at(figure).transform();
    // The limit is strict: exactly 1.0 unit away does not count as reached, 0.999 does, and then
    // the index moves on to 1.
    t.setPosition(door + Vec3{0, 0, 1.0f});
    frames(3);
    EXPECT_EQ(solo.currentPath[0], 0) << "at 1.0 units it keeps walking";
    t.setPosition(door + Vec3{0, 0, 0.999f});
    frame();
    EXPECT_EQ(solo.currentPath[0], 1);
}

TEST_F(DoorTest, WalkingPaceFollowsTheFigureName) {
    // Case-sensitive; "Granny" wins over "Child".
    struct Case {
        const char* name;
        float pace;
    };
    const Case cases[] = {{"GrannySmith", PassengersController::kGrannyPace},
                          {"LittleChild", PassengersController::kChildPace},
                          {"ChildOfGranny", PassengersController::kGrannyPace},
                          {"granny", PassengersController::kDefaultPace},
                          {"child", PassengersController::kDefaultPace},
                          {"Walker", PassengersController::kDefaultPace}};
    PassengersController& waiting = group(kWaiting);
    for (const Case& c : cases) {
        Animator* anim = waiting.anims[0].get();
        ASSERT_NE(anim, nullptr);
        anim->object().setName(c.name);
        // Called directly, without doors or delays. The pace follows the name the figure has at
        // the moment of the call, so a single figure can serve all six cases by being renamed.
        waiting.Move(0);
        EXPECT_FLOAT_EQ(anim->getFloat(vehicle_texts::kForwardParam), c.pace) << c.name;
    }
}

TEST_F(DoorTest, AHiddenFigureIsNotMoved) {
    PassengersController& waiting = group(kWaiting);
    at(std::string(kWaiting) + "/Slots/Slot0").setActive(false);
    waiting.Move(0);
    // Switched on again before the parameter is read. On a visible figure Move(0) sets the pace at
    // once, so a value of 0 shows that the call was skipped.
    at(std::string(kWaiting) + "/Slots/Slot0").setActive(true);
    EXPECT_EQ(forward(std::string(kWaiting) + "/Slots/Slot0/Walker0"), 0.0f);
}

// The group holds three passengers, so 0 to 2 are valid and 3 is the first index past the end.
// Move, MoveIn and MoveOut each have to refuse an index outside that range.
TEST_F(DoorTest, APassengerOutsideTheGroupIsRefusedWithAnError) {
    PassengersController& waiting = group(kWaiting);
    log.clear();
    waiting.Move(3);
    waiting.Move(-1);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    waiting.startRoutine(waiting.MoveIn(7));
    waiting.startRoutine(waiting.MoveOut(-2));
    // Both routines report their error as soon as they are started, before another frame has run.
    // The frames after this confirm that no passenger is counted in later.
    EXPECT_EQ(log.count(LogLevel::Error), 4);
    frames(2);
    EXPECT_EQ(waiting.passengersInCount, 0);
}

TEST_F(DoorTest, EnablingAGroupAgainStartsItOver) {
    at(kRiding).setActive(true);
    PassengersController& riding = group(kRiding);
    train().OpenTrainDoors();
    ASSERT_TRUE(runUntil([&] { return riding.isOutside; }, 20));
    at(kRiding).setActive(false);
    at(kRiding).setActive(true);
    EXPECT_FALSE(riding.isOutside);
    EXPECT_FALSE(riding.shouldStartMoving);
    EXPECT_EQ(riding.passengersOutCount, 0);
    // Unlike the counters, the path list is emptied rather than set to zeros. It is filled with
    // one 0 per rider when the doors open.
    EXPECT_TRUE(riding.currentPath.empty());
    ASSERT_EQ(riding.anims.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SceneObject& seat = *at(std::string(kRiding) + "/Slots").child(i);
        EXPECT_TRUE(seat.activeSelf());
        EXPECT_LT(distance(seat.child(0)->transform().position(), seat.transform().position()),
                  1e-4f);
    }
    // The riders' figures were switched off as they left; the doors show them again.
    train().OpenTrainDoors();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(shown(rider(i))) << i;
}

TEST_F(DoorTest, TheDataCheckNamesSlotsWithoutFiguresAndEmptyDoorPaths) {
    PassengersController& riding = group(kRiding);
    std::vector<std::string> problems;
    riding.type()->check()(riding, problems);
    EXPECT_TRUE(problems.empty());

    // Seat2 loses its figure, Rider3 its animator, the door path its waypoints.
    at(rider(2)).setParent(&at("Game/Bus/Body"));
    // Seat3 keeps its figure and loses just the animator, so it gets a different message from
    // Seat2, which has no figure left.
    world().destroy(component<Animator>(rider(3)));
    for (int i = 0; i < 2; ++i)
        at("Game/Bus/Body/DoorPath").child(0)->setParent(&at("Game/Bus/Body"));
    riding.delayTime = -1;
    problems.clear();
    riding.type()->check()(riding, problems);
    // The whole list is compared, so the order counts as well: the group's own values first, then
    // the door path, then the slots from first to last.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "delayTime must be 0 or more",
                            "DoorParent \"DoorPath\" has no waypoints",
                            "slot \"Seat2\" holds no passenger figure",
                            "slot \"Seat3\" has no animator to walk its figure",
                        }));
    riding.passengersParent = nullptr;
    problems.clear();
    riding.type()->check()(riding, problems);
    // The delay and the door path are still wrong at this point, so just the last message is
    // compared.
    EXPECT_EQ(problems.back(), "passengersParent is not set");
}

}  // namespace
}  // namespace cb::test
