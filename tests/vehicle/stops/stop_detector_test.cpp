// The stop detector on the bus: the alert zone's warning, completing the stop by halting
// in the parking zone, and game over for driving through it.
#include <string>

#include "route_fixture.h"
#include "vehicle/VehicleTexts.h"

namespace cb::test {
namespace {

constexpr std::string_view kParking = "Game/Env1/Stops/Stop1/Parking";
constexpr std::string_view kSlowDown = "Canvas/HUD/SlowDown";

struct StopTest : RouteTest {
    void SetUp() override {
        play(1);
        driveByHand();
        stops().LockBusStops(1, false);
        at(kParking).setActive(true);
        ASSERT_EQ(taskNo(), 0);
    }
};

TEST_F(StopTest, TheAlertZoneShowsTheSlowDownWarning) {
    train().hasTrainStopped = false;
    EXPECT_FALSE(shown(kSlowDown));
    busAt(-40);
    EXPECT_TRUE(shown(kSlowDown));
    // Leaving the alert zone leaves the warning up.
    busAt(-30);
    EXPECT_TRUE(shown(kSlowDown));
}

TEST_F(StopTest, EnteringOtherZonesShowsNoWarning) {
    train().hasTrainStopped = false;
    busAt(0);  // straight into the parking zone
    EXPECT_FALSE(shown(kSlowDown));
}

TEST_F(StopTest, HaltingInTheParkingZoneClosesTheDrivingTaskOnce) {
    train().hasTrainStopped = false;
    busAt(-40);
    busAt(0);
    EXPECT_FALSE(shown(kSlowDown)) << "hidden inside the parking zone";
    frames(10);
    EXPECT_EQ(taskNo(), 0) << "still moving";
    EXPECT_TRUE(shown(kParking));

    train().hasTrainStopped = true;
    frames(2);
    EXPECT_EQ(taskNo(), 1);
    EXPECT_FALSE(at(kParking).activeSelf());
    EXPECT_TRUE(shown("Game/Env1/Stops/Stop1"));
    // The zone went away while the bus stood in it: no leave, no game over.
    frames(20);
    busAt(40);
    EXPECT_EQ(taskNo(), 1);
    EXPECT_FALSE(gameOverShown());
    EXPECT_EQ(gameOverText(), "");
}

TEST_F(StopTest, DrivingThroughTheParkingZoneIsGameOver) {
    train().hasTrainStopped = false;
    busAt(-40);
    busAt(0);
    at(kSlowDown).setActive(true);
    busAt(40);
    EXPECT_TRUE(gameOverShown());
    EXPECT_EQ(gameOverText(), vehicle_texts::kNotStoppedAtPlatform);
    EXPECT_EQ(gameOverText(),
              "\"\xE4\xBD\xA0\xE6\xB2\xA1\xE6\x9C\x89\xE5\x9C\xA8\xE7\xAB\x99"
              "\xE5\x8F\xB0\xE5\x81\x9C\xE8\xBD\xA6\"");
    EXPECT_FALSE(shown(kSlowDown));
    EXPECT_EQ(taskNo(), 0);
    // Other screens stay as they were.
    EXPECT_TRUE(shown("Canvas/HUD"));
}

// Counts the world's fixed steps; added after the physics system, so it hears of a
// step once that step's contacts have been handled.
class StepCounter : public WorldSystem {
  public:
    int steps = 0;
    void fixedStep(World&) override { ++steps; }
};

TEST_F(StopTest, ABusAtRestFromTheStartCompletesAtTheFirstPhysicsStep) {
    ASSERT_TRUE(train().hasTrainStopped);  // as created
    StepCounter counter;
    world().addSystem(counter);
    at("Game/Bus").transform().setPosition({0, 0, -300});
    // The first step after the move raises Enter and then Stay of the parking zone, and
    // the Stay closes the task: no second step is needed.
    while (counter.steps == 0)
        frame();
    world().removeSystem(counter);
    EXPECT_EQ(counter.steps, 1) << "one frame held more than one step; the test shows nothing";
    EXPECT_EQ(taskNo(), 1);
    EXPECT_FALSE(at(kParking).activeSelf());
}

// The same stop driven with the throttle: the body with the detector hangs under the
// leading follower, as the route placement hangs it, and the speed model decides the halt.
struct DrivenStopTest : StopTest {
    void SetUp() override {
        StopTest::SetUp();
        ui().PlayerUI->setActive(true);
        at("Game/Bus/Body").setParent(&at("Game/Bus/Front"), false);
        Spline& street = spline("Game/Env1/Roads/StopStreet");
        for (SplineFollower* f : {&front(), &back()}) {
            f->setSpline(&street);
            f->setSpeed(0);
        }
        frame();
        front().setPosition(75);  // x = -25, short of the zone
        back().setPosition(50);
        front().apply();
        back().apply();
        frames(2);
    }
    void throttle(float value) { ui().speedSlider->setValue(value); }
    float frontX() const { return at("Game/Bus/Front").transform().position().x; }
};

TEST_F(DrivenStopTest, EasingOffInsideTheZoneHaltsTheBusAndClosesTheTask) {
    throttle(10);
    for (int i = 0; i < 600 && frontX() < -12; ++i)
        frame();
    ASSERT_GE(frontX(), -12);
    EXPECT_FALSE(train().hasTrainStopped);
    EXPECT_EQ(taskNo(), 0);
    throttle(0.5f);
    for (int i = 0; i < 600 && taskNo() == 0; ++i)
        frame();
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_EQ(taskNo(), 1);
    EXPECT_LT(frontX(), 15) << "halted inside the zone";
    runFor(1);
    EXPECT_FALSE(gameOverShown());
}

TEST_F(DrivenStopTest, KeepingTheThrottleUpDrivesThroughIntoGameOver) {
    throttle(10);
    for (int i = 0; i < 1200 && !gameOverShown(); ++i)
        frame();
    EXPECT_TRUE(gameOverShown());
    EXPECT_EQ(gameOverText(), vehicle_texts::kNotStoppedAtPlatform);
    EXPECT_GT(frontX(), 10);
    EXPECT_EQ(taskNo(), 0);
}

}  // namespace
}  // namespace cb::test
