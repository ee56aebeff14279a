// Level start, task changes, completion and its rewards, and what stops a level start.
#include <gmock/gmock.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "level/ObjectiveManager.h"
#include "level/Task.h"
#include "level_fixture.h"

namespace cb::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives whole levels through the LevelTest fixture and reads the result from the active scene
// objects, the stored values and the log. A test starts a level with play, steps on with
// ChangeTask or finishes with completeLevel, and then looks at what those calls left behind.
// Stored values outlive a play call, so some tests clear the store before each case and others
// count on the sum. The table checks and the name-to-kind rule run without a scene, and the last
// test builds a small scene of its own.
struct KindCase {
    const char* name;
    Task kind;
};

// Kinds are tried in a fixed order, and their place in the text does not matter:
// "DroppingTaskDrivingTask" gives DrivingTask although the other name stands first. none is tried
// before the real kinds, so "DrivingTask_none" is no task. Case counts, and a name without a kind,
// the empty one included, gives none.
TEST(TaskKind, FirstKindNameFoundInTheObjectNameWins) {
    const KindCase cases[] = {
        {"DrivingTask", Task::DrivingTask},
        {"DrivingTask7", Task::DrivingTask},
        {"GoPickingTask_Stop2", Task::PickingTask},
        {"DroppingTask", Task::DroppingTask},
        {"PickingTaskDroppingTask", Task::PickingTask},
        {"DroppingTaskDrivingTask", Task::DrivingTask},
        {"nonePickingTask", Task::none},
        {"DrivingTask_none", Task::none},
        {"drivingtask", Task::none},
        {"Tree", Task::none},
        {"", Task::none},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(taskKindOf(c.name), c.kind) << c.name;
}

using LevelStart = LevelTest;

TEST_F(LevelStart, ShowsTheLevelsEnvironmentAndOpensItsFirstTask) {
    play(2);
    EXPECT_EQ(stored(StoreKeys::kShouldShowAd), 1);
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_FALSE(shown("Game/Env1"));
    EXPECT_TRUE(shown("Game/Env2"));
    for (int level = 1; level <= 5; ++level) {
        EXPECT_EQ(shown("Game/Levels/Level" + std::to_string(level)), level == 2) << level;
    }
    EXPECT_TRUE(shown("Game/Levels/Level2/DrivingTask"));
    EXPECT_FALSE(shown("Game/Levels/Level2/Tree"));
    EXPECT_FALSE(shown("Game/Levels/Level2/DroppingTask"));
    EXPECT_EQ(levels().m_level.currentTaskNo, 0);
    // Children that are no task keep their place in the list as none, so the second task sits at
    // index 2, not 1.
    EXPECT_EQ(levels().m_level.m_Tasks,
              (std::vector<Task>{Task::DrivingTask, Task::none, Task::DroppingTask, Task::none}));
    EXPECT_TRUE(log.contains(LogLevel::Info, "currentLEvel:2"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_level.m_Tasks [i]:DrivingTask"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_level.m_Tasks [i]:none"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "m_level.m_Tasks [i]:DroppingTask"));
    // The index is -1 before the first task, and the start logs it as it steps to entry 0.
    EXPECT_TRUE(log.contains(LogLevel::Info, "yo: -1"));
    for (const auto& line : log.lines())
        EXPECT_NE(line.level, LogLevel::Error) << line.message;
}

// One level's walk through its tasks. The length of opened is also the number of ChangeTask calls
// made, so an empty list stands for a level that is complete as soon as it starts.
struct SequenceCase {
    int level;
    // The task object open after the start and after each ChangeTask; the level is
    // complete after the last.
    std::vector<std::string> opened;
    // Children that must never be active.
    std::vector<std::string> skipped;
};

// In level 3 "noneDrivingTask" is passed over because none wins over the kind that follows it.
// Level 4 has no task at all, so play alone completes it and still pays.
TEST_F(LevelStart, TasksOpenOneAtATimePassingOverNonTaskEntries) {
    const SequenceCase cases[] = {
        {1, {"DrivingTask1", "PickingTask1"}, {}},
        {2, {"DrivingTask", "DroppingTask"}, {"Tree"}},
        {3, {"PickingTaskDroppingTask"}, {"Lamp", "noneDrivingTask", "Bench"}},
        {4, {}, {}},
        {5, {"DrivingTask9"}, {}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        play(c.level);
        const std::string level = "Game/Levels/Level" + std::to_string(c.level) + "/";
        SceneObject* levelObject = at("Game/Levels/Level" + std::to_string(c.level));
        for (const std::string& name : c.opened) {
            // Ends the test if the level completes too early, as the remaining names could then
            // not open.
            ASSERT_FALSE(levels().m_level.areAllTasksComplete()) << name;
            // Checks each child, so a previous task left open fails here as well as a next one
            // that did not open.
            for (const auto& child : levelObject->children()) {
                EXPECT_EQ(child->activeSelf(), child->name() == name) << child->name();
            }
            levels().ChangeTask();
        }
        for (const std::string& name : c.skipped)
            EXPECT_FALSE(shown(level + name)) << name;
        EXPECT_TRUE(levels().m_level.areAllTasksComplete());
        for (const auto& child : levelObject->children())
            EXPECT_FALSE(child->activeSelf());
        // The store is not cleared between cases, so the pay adds up: 5000 after the first level
        // and 25000 after the fifth. The loop variable must stay a reference into cases, or the
        // pointer difference would not give the case's index.
        EXPECT_EQ(stored(StoreKeys::kPlayerCash), 5000 * (&c - cases + 1));
    }
}

TEST_F(LevelStart, EachPassOverAnEntryLogsTheIndexItLeaves) {
    play(2);
    levels().ChangeTask();
    levels().ChangeTask();
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        // With start position 0, rfind can match at the beginning of the message alone, which
        // makes this a prefix test.
        if (line.message.rfind("yo: ", 0) == 0)
            lines.push_back(line.message);
    }
    // The start leaves -1. The first ChangeTask leaves 0, finds none at entry 1 and leaves that
    // too. The second leaves 2 and has just a none entry ahead, so the level completes without a
    // "yo: 3".
    EXPECT_THAT(lines, ElementsAreArray({"yo: -1", "yo: 0", "yo: 1", "yo: 2"}));
}

// An empty before means the key is not stored when the level starts; an empty after means it must
// still be missing at the end.
struct UnlockCase {
    int level;
    std::optional<int> before;
    std::optional<int> after;
};

// Completing level 3 would unlock 4, but a stored 5 stays. Level 5 has no next level, so its
// completion leaves 3 as it is and does not create a missing key.
TEST_F(LevelStart, CompletionUnlocksTheNextLevelButNeverLowersOrPassesTheLast) {
    const UnlockCase cases[] = {
        {1, std::nullopt, 2},
        {2, 2, 3},
        {3, 3, 4},
        {3, 5, 5},
        {5, 3, 3},
        {5, std::nullopt, std::nullopt},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // Must come before the case's own value is set, or the unlock of the case before would
        // leak into this one.
        store->deleteAll();
        if (c.before)
            store->setInt(StoreKeys::kLevelsUnlocked, *c.before);
        play(c.level);
        completeLevel();
        EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), c.after);
    }
}

TEST_F(LevelStart, MiddleLevelCompletionShowsItsScreenPaysAndRecordsTheTime) {
    play(1);
    at("Canvas/Screens/TimesUp")->setActive(true);  // left as it is by this screen
    runUntil(83.75);
    completeLevel();
    EXPECT_TRUE(shown("Canvas/Screens/LevelComplete"));
    EXPECT_FALSE(shown("Canvas/Screens/LastLevelComplete"));
    EXPECT_TRUE(shown("Canvas/Screens/TimesUp"));
    EXPECT_EQ(hostCalls("ShowAD"), 1);
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 2);
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 5000);
    // Whole seconds are kept and the rest is cut off: 83.75 s is stored as 83 and shown as 1
    // minute 23.
    EXPECT_EQ(stored("levelTimeValue1"), 83);
    expectEndTimes("1:23");
    // Completion leaves the game clock running, unlike the time offer, which sets the scale to 0.
    EXPECT_EQ(timeScale(), 1);
}

// TimesUp is switched on by hand to show the difference from a middle level: there it stays on,
// here it is hidden.
TEST_F(LevelStart, LastLevelCompletionHidesEveryOtherScreen) {
    play(5);
    at("Canvas/Screens/TimesUp")->setActive(true);
    completeLevel();
    EXPECT_TRUE(shown("Canvas/Screens/LastLevelComplete"));
    EXPECT_FALSE(shown("Canvas/Screens/LevelComplete"));
    EXPECT_FALSE(shown("Canvas/Screens/TimesUp"));
    EXPECT_EQ(hostCalls("ShowAD"), 1);
    // The run ends within its first second, so its time is 0, and 0 is stored as a real time
    // rather than left out.
    EXPECT_EQ(stored("levelTimeValue5"), 0);
}

struct CashCase {
    std::optional<int> before;
    int after;
};

// The pay is 5000. INT_MAX - 4999 plus 5000 would be one past the int range and is held at
// INT_MAX. A negative balance is no special case: -7000 becomes -2000.
TEST_F(LevelStart, CompletionCashStopsAtTheLargestBalance) {
    const CashCase cases[] = {
        {std::nullopt, 5000},      {1000, 6000},       {-7000, -2000},
        {INT_MAX - 4999, INT_MAX}, {INT_MAX, INT_MAX},
    };
    for (const CashCase& c : cases) {
        store->deleteAll();
        if (c.before)
            store->setInt(StoreKeys::kPlayerCash, *c.before);
        play(1);
        completeLevel();
        EXPECT_EQ(stored(StoreKeys::kPlayerCash), c.after) << (c.before ? *c.before : -1);
    }
}

// The pay has no once-per-level rule, so two runs give 10000, while the second unlock finds 3
// already stored.
TEST_F(LevelStart, ReplayingALevelPaysAgain) {
    play(2);
    completeLevel();
    play(2);
    completeLevel();
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 10000);
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 3);
}

TEST_F(LevelStart, ChangeTaskAfterCompletionChangesNothing) {
    play(2);
    completeLevel();
    at("Canvas/Screens/LevelComplete")->setActive(false);
    // The unlock is set back and the screen hidden by hand, so that a second completion would
    // show: it would unlock 3 again, bring the screen back, pay another 5000 and call ShowAD
    // twice.
    store->setInt(StoreKeys::kLevelsUnlocked, 1);
    levels().ChangeTask();
    levels().ChangeTask();
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 5000);
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 1);
    EXPECT_EQ(hostCalls("ShowAD"), 1);
    EXPECT_FALSE(shown("Canvas/Screens/LevelComplete"));
    EXPECT_TRUE(levels().m_level.areAllTasksComplete());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "already complete"));
}

TEST_F(LevelStart, ALevelNumberOutsideTheLevelsStopsTheStartWithAnError) {
    // 0 and 6 lie directly outside the range on either side, and -3 covers a negative number.
    for (int level : {0, 6, -3}) {
        SCOPED_TRACE(level);
        play(level);
        EXPECT_TRUE(log.contains(LogLevel::Error,
                                 "currentLevel " + std::to_string(level) + " is outside 1..5"));
        EXPECT_THAT(levels().m_level.m_Tasks, IsEmpty());
        // Nothing was switched: every level and task object is as the scene data has it.
        EXPECT_TRUE(shown("Game/Levels/Level1/DrivingTask1"));
        EXPECT_TRUE(shown("Game/Levels/Level2/DrivingTask"));
        EXPECT_EQ(at("Game")->getComponent<GameController>()->envNumber, 0);
        // A later task change has no level to change.
        log.clear();
        // The log was emptied before this call, so the error found next comes from the task change
        // and not from the refused start.
        levels().ChangeTask();
        EXPECT_TRUE(log.contains(LogLevel::Error, "no level is running"));
        // The refused start and the task change must not even create the key, as a stored 0 would
        // fail here too.
        EXPECT_EQ(stored(StoreKeys::kPlayerCash), std::nullopt);
    }
}

// Level 1 has an entry in both tables, yet the start is refused: the tables are measured against
// all five levels, not against the level chosen. Both shortfalls are reported, not just the first.
TEST_F(LevelStart, TablesShorterThanTheLevelsStopTheStartWithAnError) {
    play(1, kShortTables);
    EXPECT_TRUE(log.contains(LogLevel::Error, "EnvNoForEachLevel has 2 entries for 5 levels"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "levelTime has 1 entries for 5 levels"));
    EXPECT_THAT(levels().m_level.m_Tasks, IsEmpty());
    // A started level 1 would have closed this one, since its first task is DrivingTask1.
    EXPECT_TRUE(shown("Game/Levels/Level1/PickingTask1"));
}

// An empty currentLevel asks for a check of the tables alone. The problems are compared in order.
struct ValidateCase {
    int totalLevels;
    size_t envEntries;
    size_t timeEntries;
    std::optional<int> currentLevel;
    std::vector<std::string> problems;
};

// Tables may be longer than the level count, as the 4 and 5 entries for 3 levels show, but not
// shorter. With no levels, empty tables are long enough, so the missing level objects are the
// single problem.
TEST(LevelsValidate, ReportsEveryProblemOfTheTablesAndTheLevelNumber) {
    const ValidateCase cases[] = {
        {3, 3, 3, 1, {}},
        {3, 4, 5, 3, {}},
        {3, 3, 3, std::nullopt, {}},
        {3, 3, 3, 4, {"currentLevel 4 is outside 1..3"}},
        {3, 3, 3, 0, {"currentLevel 0 is outside 1..3"}},
        {3,
         2,
         0,
         1,
         {"EnvNoForEachLevel has 2 entries for 3 levels", "levelTime has 0 entries for 3 levels"}},
        {0, 0, 0, std::nullopt, {"LevelsController has no level objects (children)"}},
    };
    for (const ValidateCase& c : cases) {
        const std::vector<int32_t> env(c.envEntries, 1);
        const std::vector<float> times(c.timeEntries, 60.0f);
        EXPECT_THAT(LevelsController::validate(c.totalLevels, env, times, c.currentLevel),
                    ElementsAreArray(c.problems))
            << c.totalLevels << " levels";
    }
}

TEST_F(LevelStart, TheTestScenesLevelTablesPassTheCheck) {
    play(1);
    EXPECT_THAT(levels().validate(), IsEmpty());
    EXPECT_THAT(levels().validate(5), IsEmpty());
    EXPECT_THAT(levels().validate(6), ElementsAreArray({"currentLevel 6 is outside 1..5"}));
}

using Objectives = LevelTest;

TEST_F(Objectives, ShowTheChosenLevelsObjectiveAndOneRandomLoadingPanel) {
    // Levels count from 1 and children from 0, so level 2 must show the child at index 1, "L2". It
    // has to be set before the frame in which the manager reads it.
    SceneController::instance->currentLevel = 2;
    SceneObject& root = world->createObject("Objectives");
    SceneObject& objective = world->createObject("Objective", &root, false);
    for (const char* name : {"L1", "L2", "L3"})
        world->createObject(name, &objective);
    SceneObject& loading = world->createObject("Loading", &root);
    for (const char* name : {"A", "B", "C", "D"})
        world->createObject(name, &loading);
    SceneObject& single = world->createObject("Single", &root);
    world->createObject("Only", &single, false);
    auto& manager = root.addComponent<ObjectiveManager>();
    manager.ObjectiveUI = &objective;
    manager.LoadingScreenUI = &loading;
    // The manager's two panels must be assigned by now, as this frame switches the objective on
    // and the loading screen off.
    frame();

    EXPECT_TRUE(objective.activeSelf());
    std::vector<bool> objectivesShown;
    for (const auto& child : objective.children())
        objectivesShown.push_back(child->activeSelf());
    EXPECT_EQ(objectivesShown, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(loading.activeSelf());

    // The pick is random, so the test counts active panels instead of naming one. Over twenty
    // rounds the pick is all but certain to change, and a panel left on from an earlier round
    // would make the count 2.
    for (int round = 0; round < 20; ++round) {
        manager.ok();
        EXPECT_TRUE(loading.activeSelf());
        int activeChildren = 0;
        for (const auto& child : loading.children())
            activeChildren += child->activeSelf() ? 1 : 0;
        EXPECT_EQ(activeChildren, 1);
    }
    // With one panel the random pick has a single possible result, index 0, and must not run past
    // it.
    manager.LoadingScreenUI = &single;
    manager.ok();
    EXPECT_TRUE(single.children()[0]->activeSelf());
}

}  // namespace
}  // namespace cb::test
