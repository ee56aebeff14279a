// The drive controller's speed model, speed display, heading damping, engine pitch, brake
// and turn choice, driven through the HUD's sliders on the drive scene.
#include <gmock/gmock.h>

#include <cmath>

#include "drive_fixture.h"
#include "platform/ui/press_control.h"
#include "vehicle/JunctionController.h"
#include "vehicle/SimpleTurnController.h"
#include "vehicle/TurnDirection.h"

namespace cb::test {
namespace {

// The tests set the throttle, run frames of 0.125 s and read the followers' speed. The model
// raises it by throttle x acceleration a second and lowers it by (10 - throttle) x acceleration,
// with 0.2 as the resting acceleration and 2 as the halt speed. This tolerance is for values
// summed up over frames; a speed that has settled on its target is compared exactly.
constexpr float kTol = 1e-3f;

using SpeedModel = DriveTest;

TEST_F(SpeedModel, ThrottleLeftAtZeroNeverMoves) {
    loadReady();
    const float start = front().position();
    seconds(3);
    EXPECT_EQ(front().speed(), 0);
    EXPECT_EQ(back().speed(), 0);
    EXPECT_FLOAT_EQ(front().position(), start);
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_EQ(shownSpeed(), "0");
}

// One second is 8 frames of 10 x 0.2 x 0.125 = 0.25 each, which gives 2. The target is reached
// after 5 s; the exact 10 at 6 s shows that the speed stops there instead of running on to 12.
TEST_F(SpeedModel, RisingTargetIsApproachedAtTargetTimesAccelerationAndHeld) {
    loadReady();
    ASSERT_EQ(throttle().maxValue(), 10);
    throttle().setValue(10);
    seconds(1);
    EXPECT_NEAR(front().speed(), 2.0f, kTol);  // 10 x 0.2 units/s every second
    EXPECT_NEAR(back().speed(), 2.0f, kTol);
    EXPECT_FALSE(train().hasTrainStopped);
    EXPECT_TRUE(front().isPlaying());
    seconds(2);
    EXPECT_NEAR(front().speed(), 6.0f, kTol);
    seconds(3);
    EXPECT_EQ(front().speed(), 10);
    seconds(1);
    EXPECT_EQ(front().speed(), 10);
    EXPECT_EQ(shownSpeed(), "100");
}

TEST_F(SpeedModel, TargetBelowHaltSpeedJumpsToItThenHoldsAndLoweringHalts) {
    loadReady();
    throttle().setValue(1);
    frame();
    // The halt speed plus one rising step: 2 + 1 x 0.2 x 0.125 = 2.025.
    EXPECT_NEAR(front().speed(), 2.0f + 1 * 0.2f * kFrameSeconds, kTol);
    frame();
    // It lands on the target at once; an ordinary falling step of (10 - 1) x 0.2 x 0.125 = 0.225
    // would only have brought it to 1.8.
    EXPECT_EQ(front().speed(), 1);
    EXPECT_EQ(back().speed(), 1);
    const float before = front().position();
    frame();
    EXPECT_NEAR(front().position() - before, 1 * kFrameSeconds, kTol);  // it moves at 1
    EXPECT_FALSE(train().hasTrainStopped);

    throttle().setValue(0.5f);
    frame();
    // A halt shows in hasTrainStopped and in the followers no longer playing, so a speed other
    // than zero does not prove that the bus is moving.
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_FALSE(front().isPlaying());
    EXPECT_FALSE(back().isPlaying());
    EXPECT_EQ(front().speed(), 1);  // halted, the speed value left as it was
}

TEST_F(SpeedModel, FallingTargetIsApproachedAtTheRemainingRangeAndSettles) {
    loadReady();
    throttle().setValue(10);
    // Puts the followers at the target directly instead of waiting 5 s for them to get there; the
    // frame after it shows that the speed holds.
    setSpeed(10);
    frame();
    ASSERT_EQ(front().speed(), 10);
    throttle().setValue(5);
    seconds(1);
    EXPECT_NEAR(front().speed(), 9.0f, kTol);  // (10 - 5) x 0.2 units/s every second
    seconds(4);
    EXPECT_NEAR(front().speed(), 5.0f, kTol);
    seconds(1);
    EXPECT_EQ(front().speed(), 5);
    EXPECT_FALSE(train().hasTrainStopped);
}

TEST_F(SpeedModel, HeldBrakeZeroesTheThrottleBrakesHarderEachFrameAndHalts) {
    loadReady();
    throttle().setValue(8);
    setSpeed(8);
    frame();
    ASSERT_EQ(front().speed(), 8);

    // Through the HUD's brake control, as the player holds it.
    auto& brake = component<PressControl>("Canvas/Brake");
    ASSERT_TRUE(brake.press());
    ASSERT_TRUE(train().isBrakePressed);
    float expected = 8;
    for (int k = 1; k <= 3; ++k) {
        frame();
        const float a = 0.2f + 0.1f * static_cast<float>(k);
        expected -= 10 * a * static_cast<float>(kFrameSeconds);
        EXPECT_NEAR(train().acceleration, a, kTol) << "frame " << k;
        EXPECT_NEAR(front().speed(), expected, kTol) << "frame " << k;
        EXPECT_EQ(throttle().value(), 0);
    }
    // By the same sums the speed drops from 2.75 to 1.5 in the eighth braking frame, below the
    // halt speed. The limit of 20 keeps a bus that never halts from hanging the test.
    for (int i = 0; i < 20 && !train().hasTrainStopped; ++i)
        frame();
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_LT(front().speed(), 2);
    EXPECT_FALSE(front().isPlaying());

    ASSERT_TRUE(brake.release());
    frame();
    EXPECT_FALSE(train().isBrakePressed);
    // The growth gained while braking is dropped on release, so the next braking starts from 0.2
    // again.
    EXPECT_NEAR(train().acceleration, 0.2f, 1e-6f);
    EXPECT_EQ(throttle().value(), 0);  // until the player moves it
    EXPECT_TRUE(train().hasTrainStopped);
}

TEST_F(SpeedModel, BrakeHissesOnlyFromSpeedSeven) {
    struct Case {
        float speed;
        bool hiss;
    };
    for (Case c : {Case{8, true}, Case{7, true}, Case{6.9f, false}}) {
        SCOPED_TRACE(c.speed);
        // Reloads the scene for each case, so that no hiss or held brake carries over from the one
        // before.
        loadReady();
        throttle().setValue(c.speed);
        setSpeed(c.speed);
        frame();
        ASSERT_FALSE(brakeHiss().isPlaying());
        // At 7 the first braking frame already takes the speed to 6.625, yet the hiss is expected:
        // what counts is the speed before that step.
        train().ApplyBrake(true);
        frame();
        EXPECT_EQ(brakeHiss().isPlaying(), c.hiss);
    }
}

// Only the sign of the speed changes; the throttle stays positive. Lowering it to 4 brings the
// speed towards zero by 1.2 a second, so half a second turns -5 into -4.4.
TEST_F(SpeedModel, ReverseRunsTheSameModelOnNegativeSpeeds) {
    loadReady();
    train().direction = -1;
    throttle().setValue(5);
    seconds(1);
    EXPECT_NEAR(front().speed(), -1.0f, kTol);  // -5 x 0.2 units/s every second
    seconds(5);
    EXPECT_EQ(front().speed(), -5);
    EXPECT_EQ(train().PrevSpeed, 5);  // the throttle's value between frames
    EXPECT_EQ(shownSpeed(), "50");
    // The table is indexed by the speed without its sign, so -5 takes entry 5.
    EXPECT_FLOAT_EQ(front().dampingDirection(), train().dampingValues[5]);

    throttle().setValue(4);
    seconds(0.5);
    EXPECT_NEAR(front().speed(), -4.4f, kTol);  // (10 - 4) x 0.2 units/s every second
    seconds(1);
    EXPECT_EQ(front().speed(), -4);
    throttle().setValue(0);
    for (int i = 0; i < 40 && !train().hasTrainStopped; ++i)
        frame();
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_GT(front().speed(), -2);
    EXPECT_FALSE(front().isPlaying());
}

TEST_F(SpeedModel, ReverseAtSpeedThreeShowsThirtyWithTheDampingOfThree) {
    loadReady();
    train().direction = -1;
    throttle().setValue(3);
    setSpeed(-3);
    frame();
    EXPECT_EQ(front().speed(), -3);
    EXPECT_EQ(shownSpeed(), "30");
    EXPECT_FLOAT_EQ(front().dampingDirection(), 1.4f);
    EXPECT_FLOAT_EQ(back().dampingDirection(), 1.4f);
}

// The display multiplies the speed by the direction, so a direction of 0 shows 0 although the bus
// moves.
TEST_F(SpeedModel, UnsetDirectionDrivesForwardAndShowsZero) {
    loadReady();
    train().direction = 0;
    throttle().setValue(5);
    seconds(1);
    EXPECT_NEAR(front().speed(), 1.0f, kTol);
    EXPECT_EQ(shownSpeed(), "0");
}

// The pitch is shown speed x 0.1 / slider maximum: 1 at full speed with a maximum of 10. Doubling
// the maximum alone halves it to 0.5. At a standstill the engine sound keeps playing with pitch 0.
TEST_F(SpeedModel, EnginePitchFollowsTheShownSpeedOverTheThrottleRange) {
    loadReady();
    frame();
    EXPECT_TRUE(engine().isPlaying());
    EXPECT_EQ(engine().pitch(), 0);
    throttle().setValue(10);
    setSpeed(10);
    frame();
    EXPECT_FLOAT_EQ(engine().pitch(), 100 * 0.1f / 10);
    throttle().setMaxValue(20);
    frame();
    EXPECT_FLOAT_EQ(engine().pitch(), 100 * 0.1f / 20);
}

TEST_F(SpeedModel, TurnSliderIsHandedToBothFollowersTurnChecks) {
    struct Case {
        float slider;
        TurnDirection choice;
        const char* line;
    };
    // The sign alone decides, so 0.5 is enough for a right turn. A null line means that neither
    // message may appear.
    for (Case c : {Case{-1, TurnDirection::Left, "LEFT"}, Case{0.5f, TurnDirection::Right, "right"},
                   Case{0, TurnDirection::none, nullptr}}) {
        SCOPED_TRACE(c.slider);
        loadReady();
        turn().setValue(c.slider);
        log.clear();
        frame();
        for (const char* f : {"Game/Bus/Front", "Game/Bus/Back"}) {
            EXPECT_EQ(component<JunctionController>(f).pressedTurnDirection, c.choice) << f;
            EXPECT_EQ(component<SimpleTurnController>(f).pressedTurnDirection, c.choice) << f;
        }
        if (c.line) {
            EXPECT_TRUE(log.contains(LogLevel::Info, c.line));
        } else {
            EXPECT_FALSE(log.contains(LogLevel::Info, "LEFT"));
            EXPECT_FALSE(log.contains(LogLevel::Info, "right"));
        }
    }
}

// Hiding PlayerUI stops the model, not the followers: the speed stays at 5 instead of rising
// towards 10, hasTrainStopped keeps its earlier value, and the bus still covers 5 x 4 x 0.125 =
// 2.5 units.
TEST_F(SpeedModel, HiddenControlsLeaveTheVehicleUntouched) {
    loadReady();
    throttle().setValue(10);
    setSpeed(5);
    ui().PlayerUI->setActive(false);
    const float pos = front().position();
    frames(4);
    EXPECT_EQ(front().speed(), 5);  // no model ran
    EXPECT_TRUE(train().hasTrainStopped);
    EXPECT_NEAR(front().position() - pos, 5 * 4 * kFrameSeconds, kTol);
}

TEST(SpeedDisplay, ShowsTenTimesTheSignedSpeedAndZeroWhenIdling) {
    struct Case {
        float speed, direction, throttle;
        int shown;
    };
    // With the throttle at 0, a speed of up to 2 in size counts as idling and shows 0, while 2.2
    // shows 22; any throttle lifts that rule, so 1.5 shows 15. Fractions are cut off, not rounded
    // (9.9 shows 9), a speed against the direction shows negative, and a value too large for an
    // int stops at the largest int.
    const Case cases[] = {
        {1.5f, 1, 0, 0},     {2.5f, 1, 0, 25},  {2.0f, 1, 0, 0},           {2.2f, 1, 0, 22},
        {1.5f, 1, 0.5f, 15}, {-3, -1, 3, 30},   {-3, -1, 0, 30},           {5, 0, 5, 0},
        {0.99f, 1, 1, 9},    {-0.5f, 1, 1, -5}, {1e30f, 1, 1, 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrainInputController::displayedSpeed(c.speed, c.direction, c.throttle), c.shown)
            << c.speed << " " << c.direction << " " << c.throttle;
    }
}

TEST(HeadingDamping, EntryOfTheWholeAbsoluteSpeedAndTheLastOneFromSixteen) {
    const TrainInputController t;
    struct Case {
        float speed, damping;
    };
    // The fraction is cut off, so 2.7 uses entry 2 and 15.5 entry 15. NaN needs its own care,
    // since it fails every ordered comparison and has no defined conversion to an int; it gets the
    // last entry, like speeds past the table.
    const Case cases[] = {{0, 300},   {0.9f, 300}, {1.0f, 4},     {-1.0f, 4},
                          {2.7f, 2},  {-3, 1.4f},  {9.99f, 0.6f}, {15.5f, 0.3f},
                          {16, 0.3f}, {400, 0.3f}, {-1e9f, 0.3f}, {NAN, 0.3f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(t.dampingFor(c.speed), c.damping) << c.speed;
}

TEST_F(SpeedModel, FollowersTakeTheDampingOfTheirOwnSpeed) {
    loadReady();
    throttle().setValue(10);
    setSpeed(10);
    frame();
    EXPECT_FLOAT_EQ(front().dampingDirection(), 0.5f);
    // The maximum goes up before the value, so that 20 lies within the slider's range.
    throttle().setMaxValue(30);
    throttle().setValue(20);
    setSpeed(20);
    frame();
    EXPECT_FLOAT_EQ(front().dampingDirection(), 0.3f);  // past the table: its last entry
}

}  // namespace
}  // namespace cb::test
