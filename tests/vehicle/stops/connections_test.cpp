// Crossing spline connections: the connection rule with its level-10 and level-11 cases,
// a connection with too few joined points, and the junction rule that a junction trigger
// can switch on.
#include <climits>
#include <string>

#include "route_fixture.h"
#include "vehicle/JunctionType.h"
#include "vehicle/VehicleTexts.h"

namespace cb::test {
namespace {

// Ends in a slash so that a road's name can be appended directly.
constexpr const char* kRoads = "Game/Env1/Roads/";

// Tests set the level and the follow direction, call cross() and then read onSpline() to see which
// branch the front follower took. The log is part of the result too, as cross() leaves it holding
// just what the crossing wrote.
struct ConnectionTest : RouteTest {
    // Sends the front follower along `from` from `start` at `speed` until it has passed
    // the connection; the bus is driven by hand so the speed model stays out of it.
    void cross(const std::string& from, float start, float speed) {
        driveByHand();
        SplineFollower& f = front();
        f.setSpline(&spline(kRoads + from));
        frame();
        f.setPosition(start);
        f.apply();
        f.setSpeed(speed);
        f.play();
        // Cleared after the setup, so that counts of lines, warnings and errors made after cross()
        // leave out whatever loading the level logged.
        log.clear();
        // One second makes the distance equal to the speed. From 190 at 20 the follower covers 10
        // units to the connection and 10 beyond it; from 10 at -20 it runs back over the start of
        // the spline in the same way.
        runFor(1.0);
    }
    void setFollowDirection(bool value) { train().setFollowDirection(value); }
    JunctionController& frontJunction() const {
        return component<JunctionController>("Game/Bus/Front");
    }
    std::string onSpline() const {
        // A follower without a spline gives a readable name in the failure message instead of a
        // null dereference.
        return front().spline() ? front().spline()->object().name() : "(none)";
    }
};

// The sign of speed picks the end that is crossed: a start of 190 with 20 leaves over the far end,
// a start of 10 with -20 over the near end. The field to names the spline expected afterwards.
struct RuleCase {
    int level;
    bool followDirection;
    const char* from;
    float start;
    float speed;
    const char* to;
};

TEST_F(ConnectionTest, TheConnectionRuleByLevelAndFollowDirection) {
    const RuleCase cases[] = {
        // Level 10 with followDirection takes the second joined point everywhere.
        {10, true, "Main", 190, 20, "SideB"},
        {10, true, "Back", 10, -20, "BackB"},
        {10, true, "Rear", 10, -20, "RearB"},
        {10, false, "Main", 190, 20, "SideA"},
        // Level 11 only between two points named CP0000.
        {11, true, "Back", 10, -20, "BackB"},
        {11, true, "Main", 190, 20, "SideA"},
        {11, true, "Rear", 10, -20, "RearA"},
        {11, false, "Back", 10, -20, "BackA"},
        // Other levels always take the first joined point.
        {1, true, "Main", 190, 20, "SideA"},
        {1, true, "Back", 10, -20, "BackA"},
        {9, true, "Main", 190, 20, "SideA"},
        {12, true, "Main", 190, 20, "SideA"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", followDirection "
                                        << c.followDirection << ", from " << c.from);
        // A level number past the scene's levels still reaches the junction check.
        play(c.level <= 11 ? c.level : 1);
        // Written after play() so that it overrides the level just started. For the case of level
        // 12, level 1 is played and the controller is then told it is in level 12.
        frontJunction().currentLevel = c.level;
        setFollowDirection(c.followDirection);
        cross(c.from, c.start, c.speed);
        EXPECT_EQ(onSpline(), c.to);
        // These forks offer enough joined points, so the warning about taking the first one must
        // not appear.
        EXPECT_EQ(log.count(LogLevel::Warning), 0);
    }
}

TEST_F(ConnectionTest, TheFollowerGoesOnAlongTheJoinedSpline) {
    play(10);
    setFollowDirection(true);
    cross("Main", 190, 20);
    ASSERT_EQ(onSpline(), "SideB");
    // 20 units in one second: 10 to the connection, 10 on along the new spline.
    EXPECT_NEAR(front().position(), 10, 0.5);
    // Compares the place in the world as well: the right spline name and distance would not show
    // that the object itself was moved onto the new spline.
    EXPECT_NEAR(distance(at("Game/Bus/Front").transform().position(),
                         spline("Game/Env1/Roads/SideB").positionAt(front().position())),
                0, 1e-3);
}

// In level 1 the follow direction has no effect on the branch, yet it is still logged as True,
// together with the control point that was reached.
TEST_F(ConnectionTest, ItLogsTheFollowDirectionAndThePointReached) {
    play(1);
    setFollowDirection(true);
    cross("Main", 190, 20);
    EXPECT_EQ(
        lines(std::string("Front") + std::string(vehicle_texts::kLogFollowDirection) + "True"), 1);
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogControlPointName) + "CP0002"), 1);
}

TEST_F(ConnectionTest, APointWithoutAConnectionChangesNothing) {
    // Level 10 with the follow direction set is the combination that picks second points, so a
    // rule applied wrongly at a plain point would show here. The follower just runs from 90 to
    // 110.
    play(10);
    setFollowDirection(true);
    cross("Main", 90, 20);  // passes CP0001, which has no connection
    EXPECT_EQ(onSpline(), "Main");
    EXPECT_NEAR(front().position(), 110, 0.5);
    EXPECT_FALSE(log.contains(vehicle_texts::kLogControlPointName));
}

// Spur's connection cannot supply the second point that level 10 asks for. The follower goes on
// along the first one with a warning rather than stopping with an error.
TEST_F(ConnectionTest, TooFewJoinedPointsTakeTheFirstWithAWarning) {
    play(10);
    setFollowDirection(true);
    cross("Spur", 90, 20);
    EXPECT_EQ(onSpline(), "SpurEnd");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "taking the first"));
    EXPECT_EQ(log.count(LogLevel::Error), 0);

    play(1);  // where the rule asks for the first point anyway, nothing is said
    setFollowDirection(true);
    // cross() empties the log again, so the warning from the level 10 pass is not counted in this
    // one.
    cross("Spur", 90, 20);
    EXPECT_EQ(onSpline(), "SpurEnd");
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
}

// k is the zero-based joined point: 0 for the first, 1 for the second. Level 10 looks at the
// follow direction alone; level 11 also needs both names to be exactly CP0000, so a lower-case
// cp0000 or an empty joined name gives 0.
TEST(ConnectionIndex, ChoosesTheSecondPointOnlyInLevels10And11) {
    struct Case {
        bool followDirection;
        int level;
        const char* reached;
        const char* firstJoined;
        int k;
    };
    const Case cases[] = {
        {true, 10, "CP0003", "CP0001", 1}, {false, 10, "CP0003", "CP0001", 0},
        {true, 11, "CP0000", "CP0000", 1}, {true, 11, "CP0000", "CP0001", 0},
        {true, 11, "CP0002", "CP0000", 0}, {false, 11, "CP0000", "CP0000", 0},
        {true, 1, "CP0000", "CP0000", 0},  {true, 12, "CP0000", "CP0000", 0},
        {true, 11, "cp0000", "CP0000", 0}, {true, 11, "CP0000", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JunctionController::connectionIndex(c.followDirection, c.level, c.reached,
                                                      c.firstJoined),
                  c.k)
            << c.followDirection << " " << c.level << " " << c.reached << " " << c.firstJoined;
    }
}

// --- the junction rule, switched on by the Jn junction's trigger ---

struct JunctionRuleTest : ConnectionTest {
    JunctionType& trigger() const {
        return component<JunctionType>("Game/Env1/Junctions/Group0/JnTrigger");
    }
    // Drives through the trigger onto the fork with `pressed` held.
    void crossJunction(bool shouldTurn, TurnDirection pressed) {
        // The level is started first, then the trigger and the controller are set, and the
        // follower sets off last, so both values are in place when it meets the trigger. It covers
        // 30 units from 175, which takes it over trigger and fork in one run.
        play(1);
        trigger().shouldTurn = shouldTurn;
        driveByHand();
        frontJunction().pressedTurnDirection = pressed;
        cross("Jn", 175, 30);
    }
};

// The trigger's turn is Left with index 1. Pressing Left where the turn is required yields that
// index, and so the second branch, JnB.
TEST_F(JunctionRuleTest, TheRequiredTurnTakesTheJunctionsBranch) {
    crossJunction(true, TurnDirection::Left);
    EXPECT_EQ(onSpline(), "JnB");
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogShouldTurn) + "True"), 1);
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogPressedTurn) + "Left"), 1);
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogJunctionTurn) + "Left"), 1);
    EXPECT_EQ(lines(vehicle_texts::kLogJunctionTaken), 1);
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogCPIndex) + "1"), 1);
    EXPECT_FALSE(frontJunction().isJunction) << "cleared once the branch is taken";
    EXPECT_FALSE(gameOverShown());
}

// Nothing is required and nothing is pressed, so the branch that is not the turn is taken: turn
// index 1 gives joined point 0, JnA.
TEST_F(JunctionRuleTest, GoingStraightPastAnUnusedTurnTakesTheOtherBranch) {
    crossJunction(false, TurnDirection::none);
    EXPECT_EQ(onSpline(), "JnA");
    EXPECT_EQ(lines(vehicle_texts::kLogJunctionPassed), 1);
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogCPIndex) + "0"), 1);
    EXPECT_FALSE(gameOverShown());
}

// An index of -1 means that no branch is valid. The follower stays on Jn and the game ends with
// the text for a missed turn.
TEST_F(JunctionRuleTest, AWrongChoiceIsGameOver) {
    crossJunction(true, TurnDirection::none);
    EXPECT_EQ(onSpline(), "Jn");
    EXPECT_EQ(lines(std::string(vehicle_texts::kLogCPIndex) + "-1"), 1);
    EXPECT_TRUE(gameOverShown());
    EXPECT_EQ(gameOverText(), vehicle_texts::kForgotToTurn);
}

TEST_F(JunctionRuleTest, ATurnIndexPastTheJoinedPointsIsRefused) {
    play(1);
    // The player's choice below is correct, so the bad index is the one thing wrong. That must end
    // in a logged error with the follower left on Jn, not in a lost game.
    trigger().m_junctionProperties.turn_index = 5;
    trigger().shouldTurn = true;
    driveByHand();
    frontJunction().pressedTurnDirection = TurnDirection::Left;
    cross("Jn", 175, 30);
    EXPECT_EQ(onSpline(), "Jn");
    EXPECT_TRUE(log.contains(LogLevel::Error, "junction turn 5"));
    EXPECT_FALSE(gameOverShown());
}

// With usesTurnChoice off the connection rule decides: level 10 with the follow direction set
// takes the second point, JnB. The missing index line in the log shows that the junction rule was
// not consulted.
TEST_F(JunctionRuleTest, OffUnlessTheTriggerSwitchesItOn) {
    play(10);
    trigger().usesTurnChoice = false;
    trigger().shouldTurn = true;
    setFollowDirection(true);
    driveByHand();
    frontJunction().pressedTurnDirection = TurnDirection::none;  // wrong for the rule
    cross("Jn", 175, 30);
    EXPECT_EQ(onSpline(), "JnB") << "the connection rule of level 10";
    EXPECT_FALSE(gameOverShown());
    EXPECT_FALSE(log.contains(vehicle_texts::kLogCPIndex));
}

// When a turn is required, the pressed direction must equal the junction's and its index is
// returned. When none is required, nothing may be pressed and the other branch is returned: index
// 1 gives 0 and index 0 gives 1. A wrong choice gives -1, and so does INT32_MAX, which has no
// successor in int32_t.
TEST(JunctionIndex, FollowsTheChoiceAndTheJunctionsFlag) {
    struct Case {
        bool shouldTurn;
        TurnDirection pressed;
        TurnDirection turn;
        int32_t index;
        int k;
    };
    using D = TurnDirection;
    const Case cases[] = {
        {true, D::Left, D::Left, 1, 1},           {true, D::Right, D::Right, 0, 0},
        {true, D::Right, D::Left, 1, -1},         {true, D::none, D::Left, 1, -1},
        {false, D::none, D::Left, 1, 0},          {false, D::none, D::Left, 0, 1},
        {false, D::none, D::none, -1, 0},         {false, D::Left, D::Left, 1, -1},
        {true, D::none, D::none, 0, 0},           {false, D::none, D::Left, 3, 0},
        {false, D::none, D::Left, INT32_MAX, -1},
    };
    LogCapture log;
    World world;
    // A bare controller in an empty world is enough, since junctionIndex() is driven here through
    // three fields set directly.
    JunctionController& j = world.createObject("Follower").addComponent<JunctionController>();
    for (const Case& c : cases) {
        j.shouldTurn = c.shouldTurn;
        j.pressedTurnDirection = c.pressed;
        j.m_junctionType = {c.index, c.turn};
        EXPECT_EQ(j.junctionIndex(), c.k) << c.shouldTurn << " " << static_cast<int>(c.pressed)
                                          << " " << static_cast<int>(c.turn) << " " << c.index;
    }
}

}  // namespace
}  // namespace cb::test
