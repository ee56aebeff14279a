// Turn checks on the followers: simple-turn markers with the delayed reset of the turn
// slider, the turn-ahead sign, and junction triggers.
#include <string>

#include "route_fixture.h"
#include "vehicle/JunctionType.h"
#include "vehicle/TurnType.h"
#include "vehicle/VehicleTexts.h"

namespace cb::test {
namespace {

// Positions on the main road (x = position).
constexpr float kLeftSign = 40, kLeftMarker = 50, kRightSign = 60, kRightMarker = 70;
// The markers stand 10 past their signs, and kClear lies 15 short of the first sign, so a follower
// waiting there touches neither.
constexpr float kNoneSign = 80, kNoneMarker = 90, kClear = 25;
constexpr float kForkSign = 150, kForkTrigger = 190;

// The HUD's controls stay shown here, because the tests need the drive controller to pass the
// slider's choice to the followers.
struct TurnTest : RouteTest {
    void SetUp() override {
        play(1);
        ASSERT_TRUE(train().speedSlider) << "the drive controller reads the turn slider";
        // place() jumps instead of driving, so zones between the old and the new position are not
        // entered. The tests rely on this to pick exactly which sign or marker a follower meets.
        place(front(), kClear);
        place(back(), 0);
    }
    // Holds the slider; the drive controller hands the choice on in its next frame.
    void hold(float slider) {
        ui().turnSlider->setValue(slider);
        frame();
    }
    SimpleTurnController& frontTurns() const {
        return component<SimpleTurnController>("Game/Bus/Front");
    }
    JunctionController& frontJunction() const {
        return component<JunctionController>("Game/Bus/Front");
    }
};

// The slider stands for Left at -1, Right at 1 and none at 0. Setting it changes nothing on the
// followers until the frame that hold() runs.
TEST_F(TurnTest, TheDriveControllerHandsTheChoiceToBothChecks) {
    hold(-1);
    EXPECT_EQ(frontTurns().pressedTurnDirection, TurnDirection::Left);
    EXPECT_EQ(frontJunction().pressedTurnDirection, TurnDirection::Left);
    hold(1);
    EXPECT_EQ(component<SimpleTurnController>("Game/Bus/Back").pressedTurnDirection,
              TurnDirection::Right);
    hold(0);
    EXPECT_EQ(frontTurns().pressedTurnDirection, TurnDirection::none);
}

struct MarkerCase {
    float marker;
    float slider;
    bool gameOver;
};

TEST_F(TurnTest, AMarkerPassesOnlyTheChoiceItRequires) {
    const MarkerCase cases[] = {
        {kLeftMarker, -1, false}, {kLeftMarker, 0, true},  {kLeftMarker, 1, true},
        {kRightMarker, 1, false}, {kRightMarker, 0, true}, {kRightMarker, -1, true},
        {kNoneMarker, 0, false},  {kNoneMarker, 1, true},  {kNoneMarker, -1, true},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.marker << ", slider " << c.slider);
        // Start each case afresh: game over stops the game's time.
        world().clock().setTimeScale(1);
        at("Canvas/Screens/GameOver").setActive(false);
        // Passing cases expect an empty reason, so the text of an earlier game over must not
        // linger.
        component<TextLabel>("Canvas/Screens/GameOver/Reason").text.clear();
        place(front(), c.marker - 4);  // next to the marker, clear of its sign
        hold(c.slider);
        place(front(), c.marker);
        EXPECT_EQ(gameOverShown(), c.gameOver);
        EXPECT_EQ(gameOverText(), c.gameOver ? std::string(vehicle_texts::kForgotToTurn) : "");
        if (!c.gameOver) {
            EXPECT_FALSE(shown("Canvas/HUD/TurnAhead")) << "a passed marker hides the sign";
        }
        place(front(), c.marker + 4);
        // After a passed marker these 70 frames outlast the one-second reset, which would
        // otherwise centre the slider while a later case holds it.
        runFor(1.1);  // the delayed reset
    }
}

TEST_F(TurnTest, TheForgotToTurnTextIsQuoted) {
    hold(0);
    place(front(), kRightMarker);
    // The quotation marks at both ends belong to the text on the screen.
    EXPECT_EQ(gameOverText(), "\"\xE4\xBD\xA0\xE5\xBF\x98\xE4\xBA\x86\xE8\xBD\xAC\xE5\xBC\xAF\"");
    EXPECT_TRUE(shown("Canvas/HUD")) << "the other screens stay";
}

TEST_F(TurnTest, TheSliderIsCentredOneSecondAfterLeavingAMarker) {
    hold(-1);
    place(front(), kLeftMarker);
    ASSERT_FALSE(gameOverShown());
    EXPECT_EQ(frontTurns().m_turnDirection, TurnDirection::Left);
    place(front(), kLeftMarker + 4);
    const double left = now() - kFrame;  // the leave came in the first of place()'s frames
    // Runs up to the last frame before the full second. The slider is checked from left + 1/64 to
    // left + 62/64, and the loop ends at left + 63/64, so the reset falls due in the frames that
    // follow.
    while (now() + kFrame < left + 1.0 - 1e-9) {
        ASSERT_EQ(turnSlider(), -1) << "at " << now() - left;
        frame();
    }
    frames(3);
    EXPECT_EQ(turnSlider(), 0);
    EXPECT_EQ(frontTurns().m_turnDirection, TurnDirection::none);
    // The reset centres the slider, and the drive controller then hands that on as a choice of
    // none, which is why a few frames are allowed before the checks.
    EXPECT_EQ(frontTurns().pressedTurnDirection, TurnDirection::none);
}

TEST_F(TurnTest, TheTrailingFollowerFailsOnceTheSliderWasCentredInBetween) {
    hold(-1);
    place(front(), kLeftMarker);
    place(front(), kLeftMarker + 4);
    place(back(), kLeftMarker - 4);
    // With the frames spent in place(), the back follower meets the marker about 36 frames, or
    // 0.56 s, after the front one left it, well before the reset at 64.
    runFor(0.5);
    place(back(), kLeftMarker);  // within the second: the choice still holds
    EXPECT_FALSE(gameOverShown());
    place(back(), kLeftMarker + 4);

    // The first round's resets are still pending. The front follower reaches the marker again
    // about 41 frames after its first leave, so it passes before the earliest of them fires.
    hold(-1);
    place(front(), kLeftMarker);
    place(front(), kLeftMarker + 4);
    place(back(), kLeftMarker - 4);
    // 77 frames take the back follower past the reset, so it meets a marker that requires Left
    // with the slider at 0.
    runFor(1.2);
    place(back(), kLeftMarker);
    EXPECT_TRUE(gameOverShown());
}

TEST_F(TurnTest, EveryLeavingSchedulesItsOwnReset) {
    hold(-1);
    place(front(), kLeftMarker);
    place(front(), kLeftMarker + 4);
    runFor(0.5);
    place(back(), kLeftMarker);
    place(back(), kLeftMarker + 4);
    // The back follower left about 35 frames after the front one. 38 more frames bring the front's
    // reset due but leave the back's pending; a later leave that postponed the first reset would
    // keep the slider at -1 here.
    runFor(0.6);
    EXPECT_EQ(turnSlider(), 0) << "the front follower's reset";
    // Held again after the first reset, the slider can only be centred by the second one, which
    // falls due during the next 38 frames.
    hold(-1);
    runFor(0.6);
    EXPECT_EQ(turnSlider(), 0) << "the back follower's reset came on its own time";
}

TEST_F(TurnTest, TheSignShowsTheMarkersSide) {
    struct Case {
        float sign;
        bool left;
    };
    // A marker that requires no turn still shows the right-hand sign, so its case expects the same
    // as a right turn.
    for (const Case c : {Case{kLeftSign, true}, Case{kRightSign, false}, Case{kNoneSign, false}}) {
        SCOPED_TRACE(testing::Message() << "sign at " << c.sign);
        ui().HideTurnAheadUI();
        place(front(), c.sign);
        EXPECT_TRUE(turnSignShown(c.left));
        EXPECT_FALSE(gameOverShown()) << "an indicator zone checks nothing";
        // Steps back out of the zone instead of on towards the marker, which would check the
        // choice.
        place(front(), c.sign - 4);
    }
}

TEST_F(TurnTest, AJunctionTriggerCopiesItsValuesAndLeavingCentresTheSliderAtOnce) {
    JunctionType& fork = component<JunctionType>("Game/Env1/Junctions/Group1/ForkTrigger");
    // Set on the trigger so that the copied value differs from the false that leaving restores.
    fork.shouldTurn = true;
    hold(1);
    place(front(), kForkSign);
    EXPECT_TRUE(turnSignShown(false)) << "the fork turns right";
    place(front(), kForkTrigger);
    JunctionController& j = frontJunction();
    EXPECT_TRUE(j.shouldTurn);
    EXPECT_EQ(j.m_junctionType.turn_index, 0);
    EXPECT_EQ(j.m_junctionType.m_turnDirection, TurnDirection::Right);
    EXPECT_FALSE(j.isJunction) << "this junction leaves the choice to the connection rule";
    EXPECT_EQ(turnSlider(), 1);

    // Position 130 is clear of both the trigger at 190 and the sign at 150, so the sign is not
    // raised again. Unlike a simple marker, a junction has no one-second delay.
    place(front(), kForkSign - 20);  // out of the trigger: centred in that step
    EXPECT_EQ(turnSlider(), 0);
    EXPECT_FALSE(j.shouldTurn);
    // A trigger can carry index 0, as this one does, so the cleared state is -1.
    EXPECT_EQ(j.m_junctionType.turn_index, -1);
    EXPECT_EQ(j.m_junctionType.m_turnDirection, TurnDirection::none);
    EXPECT_FALSE(shown("Canvas/HUD/TurnAhead"));
}

TEST_F(TurnTest, TheJunctionSignPointsLeftForALeftTurn) {
    // Positions now count along this spline, so the main road's constants do not apply to the 130
    // below.
    front().setSpline(&spline("Game/Env1/Roads/Jn"));
    frame();
    place(front(), 130);
    EXPECT_TRUE(turnSignShown(true));
}

TEST_F(TurnTest, AnIndicatorWithoutATurnAboveItIsReported) {
    SceneObject& sign = at("Game/Env1/SimpleTurns/TurnLeft/Sign");
    // The sign stays at its position on the road but no longer hangs under TurnLeft, so looking
    // upwards from it finds no turn.
    sign.setParent(&at("Game/Env1/SimpleTurns"));
    log.clear();
    place(front(), kLeftSign);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no TurnType"));
    EXPECT_FALSE(shown("Canvas/HUD/TurnAhead"));
}

}  // namespace
}  // namespace cb::test
