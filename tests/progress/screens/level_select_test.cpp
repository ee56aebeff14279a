// The level select: its opening sequence on a fresh and on a used store, selection, the
// rewarded video that unlocks the next level and its cap of 12, navigation and the data
// check. The row of tests/progress/screens/data/level_select.json holds 12 cards (level k
// at Row/Level<k>), each with Select, Selected, Lock and Badge; long_row.json holds 14.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scenes/scene_manager.h"
#include "progress/LevelMenuController.h"
#include "progress/StoreKeys.h"
#include "screens_fixture.h"

namespace cb::screenstest {
namespace {

// Opens the level select with a chosen number of unlocked levels and checks cards, scroll
// position, messages and store after selections and rewards. openWith() writes the count before
// the scene opens, because opening reads it. showing() then lists the levels whose card shows a
// given part, and range() and allBut() build the lists to compare with. Levels count from 1
// throughout, and the chosen level is read back from navigation().
struct LevelSelect : ScreenTest {
    // Without a count the store is left as it is, not cleared: after an earlier openWith(2) it
    // still says 2.
    void openWith(std::optional<int> levelsUnlocked, int scene = kLevelSelect) {
        if (levelsUnlocked)
            store().setInt(StoreKeys::kLevelsUnlocked, *levelsUnlocked);
        open(scene);
    }
    LevelMenuController& menu() { return component<LevelMenuController>("Canvas"); }
    std::string card(int level, const char* part) {
        return "Canvas/Row/Level" + std::to_string(level) + "/" + part;
    }
    // Counts the cards actually in the row, so the helpers work for the row of 12 and the row of
    // 14.
    int cards() { return static_cast<int>(at("Canvas/Row").childCount()); }
    Vec3 row() { return at("Canvas/Row").transform().localPosition(); }
    // Levels whose card shows `part`.
    std::vector<int> showing(const char* part) {
        std::vector<int> levels;
        for (int level = 1; level <= cards(); ++level) {
            if (shown(card(level, part)))
                levels.push_back(level);
        }
        return levels;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> levels;
        for (int level = from; level <= to; ++level)
            levels.push_back(level);
        return levels;
    }
    static std::vector<int> allBut(int count, int level) {
        std::vector<int> levels = range(1, count);
        std::erase(levels, level);
        return levels;
    }
};

TEST_F(LevelSelect, FreshStoreUnlocksLevelOneAndOffersLevelTwo) {
    openWith(std::nullopt);
    // An empty store is given its first count on opening, so level 1 can be played at once.
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 1);
    EXPECT_TRUE(log.contains(LogLevel::Info, "LevelsUnlocked: 1"));
    EXPECT_EQ(menu().levelsUnlocked, 1);
    EXPECT_EQ(menu().selected, 1);
    EXPECT_EQ(menu().Levels.size(), 12u);
    EXPECT_EQ(row().x, 0.0f);
    EXPECT_EQ(row().y, 7.0f);  // only x scrolls
    EXPECT_EQ(row().z, 3.0f);
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_FALSE(shown("Canvas/NoVideo"));
    EXPECT_EQ(showing("Selected"), std::vector<int>{1});
    // Locked cards show Select as well; only the chosen card lacks it.
    EXPECT_EQ(showing("Select"), allBut(12, 1));
    // The card right after the last unlocked one carries the badge instead of a lock. With level 1
    // unlocked that is level 2, and the locks start at 3.
    EXPECT_EQ(showing("Badge"), std::vector<int>{2});
    EXPECT_EQ(showing("Lock"), range(3, 12));
    EXPECT_EQ(navigation().currentLevel, 1);
}

TEST_F(LevelSelect, UsedStoreSelectsAndScrollsToTheLastUnlockedLevel) {
    openWith(5);
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 5);
    EXPECT_TRUE(log.contains(LogLevel::Info, "LevelsUnlocked: 5"));
    EXPECT_EQ(menu().selected, 5);
    // The row moves by 450 for each level after the first: (5 - 1) * -450 = -1800.
    EXPECT_EQ(row().x, -1800.0f);
    EXPECT_EQ(showing("Selected"), std::vector<int>{5});
    EXPECT_EQ(showing("Badge"), std::vector<int>{6});
    EXPECT_EQ(showing("Lock"), range(7, 12));
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_EQ(navigation().currentLevel, 5);
}

TEST_F(LevelSelect, SelectingALockedLevelHidesPlayButStillChoosesIt) {
    openWith(5);
    // Drops what opening logged, so "level7" must come from the click.
    log.clear();
    ASSERT_TRUE(click(card(7, "Select")));
    EXPECT_TRUE(log.contains(LogLevel::Info, "level7"));
    EXPECT_EQ(menu().selected, 7);
    // Level 7 is beyond the five unlocked, so it can be chosen but not played. Choosing level 3
    // below brings Play back.
    EXPECT_FALSE(shown("Canvas/Play"));
    EXPECT_EQ(showing("Selected"), std::vector<int>{7});
    EXPECT_EQ(showing("Select"), allBut(12, 7));
    EXPECT_EQ(navigation().currentLevel, 7);
    EXPECT_EQ(row().x, -1800.0f);  // selecting does not scroll
    // The locks and the badge stay where they were.
    EXPECT_EQ(showing("Badge"), std::vector<int>{6});
    EXPECT_EQ(showing("Lock"), range(7, 12));

    menu().SelectLevel(3);
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_EQ(navigation().currentLevel, 3);
}

TEST_F(LevelSelect, AWatchedVideoUnlocksTheNextLevelWithATwoSecondMessage) {
    openWith(5);
    // The reward raises the count from 5 to 6 and also selects the new level and scrolls to it, as
    // opening does: 5 * -450 = -2250.
    menu().GetReward();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "解锁第6关"));
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,成功解锁第6关");
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 6);
    EXPECT_EQ(menu().levelsUnlocked, 6);
    EXPECT_EQ(menu().selected, 6);
    EXPECT_EQ(row().x, -2250.0f);
    EXPECT_EQ(showing("Selected"), std::vector<int>{6});
    EXPECT_EQ(showing("Badge"), std::vector<int>{7});
    EXPECT_EQ(showing("Lock"), range(8, 12));
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_EQ(navigation().currentLevel, 6);

    // Checks both sides of the two seconds: the message still stands after 1.9 and is gone after
    // 2.1.
    game.runFor(1.9);
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,成功解锁第6关");
    game.runFor(0.2);
    EXPECT_EQ(text("Canvas/Msg"), "");
}

TEST_F(LevelSelect, TheHostsOutcomeEntryPointsRewardOrRefuse) {
    openWith(2);
    // A video that failed to show and a viewer who earned nothing end the same way: the panel
    // opens and the count stays. Only the completed video raises it, from 2 to 3.
    menu().OnHostRewardedVideoFailedToShow();
    EXPECT_TRUE(shown("Canvas/NoVideo"));
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 2);
    ASSERT_TRUE(click("Canvas/NoVideo/Close"));
    EXPECT_FALSE(shown("Canvas/NoVideo"));

    menu().NoRewardForUser();
    EXPECT_TRUE(shown("Canvas/NoVideo"));

    menu().OnHostRewardedVideoComplete();
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 3);
    menu().onRewardedVideoCompleted();  // does nothing
    // Registering and unregistering the callback must not grant a reward either.
    menu().RegisterRewardCallBack();
    menu().UnRegisterRewardCallBack();
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 3);
}

TEST_F(LevelSelect, TheBadgeAsksTheHostForAnUnlockVideoAndGrantsNothingByItself) {
    openWith(3);
    // The click only sends the request. The level stays locked, with its badge, until the host
    // reports a completed video.
    ASSERT_TRUE(click(card(4, "Badge")));
    ASSERT_EQ(game.host.calls().size(), 1u);
    EXPECT_EQ(game.host.calls()[0].method, "showVideo");
    EXPECT_EQ(game.host.calls()[0].arg, "unlockLevel");
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 3);
    EXPECT_EQ(showing("Badge"), std::vector<int>{4});
}

struct CapCase {
    int scene;
    int unlocked;
    int after;     // "LevelsUnlocked" after a reward
    bool message;  // the success message shows
    std::vector<int> badgeBefore;
    std::vector<int> badgeAfter;
};

TEST_F(LevelSelect, AVideoUnlocksUpToLevelTwelveAndNeverAnnouncesMore) {
    // The cap is 12 whatever the length of the row: 11 becomes 12, and 12 stays. A stored 13 is
    // neither raised nor cut back.
    const std::vector<CapCase> cases = {
        {kLevelSelect, 11, 12, true, {12}, {}}, {kLevelSelect, 12, 12, false, {}, {}},
        {kLongRow, 11, 12, true, {12}, {}},  // no badge offers level 13
        {kLongRow, 12, 12, false, {}, {}},      {kLongRow, 13, 13, false, {}, {}},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(cat("scene ", c.scene, ", ", c.unlocked, " unlocked"));
        openWith(c.unlocked, c.scene);
        EXPECT_EQ(showing("Badge"), c.badgeBefore);
        menu().GetReward();
        EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), c.after);
        EXPECT_EQ(text("Canvas/Msg").empty(), !c.message) << text("Canvas/Msg");
        if (c.message) {
            EXPECT_EQ(text("Canvas/Msg"), cat("恭喜你,成功解锁第", c.after, "关"));
        }
        // A reward that unlocks nothing leaves the message empty and logs one warning instead.
        EXPECT_EQ(warnings("nothing unlocked"), c.message ? 0 : 1);
        EXPECT_EQ(showing("Badge"), c.badgeAfter);
        EXPECT_EQ(menu().selected, c.after);
    }
}

TEST_F(LevelSelect, EveryCardUnlockedShowsNoBadgeAndNoLock) {
    // 20 is more than the row has cards, so no card is left to carry a badge or a lock.
    for (const int unlocked : {12, 20}) {
        SCOPED_TRACE(unlocked);
        openWith(unlocked);
        EXPECT_TRUE(showing("Badge").empty());
        EXPECT_TRUE(showing("Lock").empty());
        EXPECT_TRUE(shown("Canvas/Play"));
        // The scroll follows the count and does not stop at the last card: 20 gives 19 * -450 =
        // -8550.
        EXPECT_EQ(row().x, (unlocked - 1) * -450.0f);
    }
}

TEST_F(LevelSelect, AStoreClearedWhileOpenUnlocksFromTheScreensCountAndNamesTheStoredNext) {
    openWith(4);
    // From here the two counts differ: the menu still holds 4 and the store has none. The reward
    // writes 4 + 1 = 5, while the text counts the missing key as 0 and names level 1.
    store().deleteAll();
    menu().GetReward();
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 5);
    // The message names the stored count's next level, the same one the log names.
    EXPECT_TRUE(log.contains(LogLevel::Warning, "解锁第1关"));
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,成功解锁第1关");
}

TEST_F(LevelSelect, PlayMovesOnAndBackGoesToTheMainMenu) {
    openWith(2);
    ASSERT_TRUE(click("Canvas/Play"));
    game.frame();
    EXPECT_EQ(game.active(), kLoading);
    EXPECT_EQ(navigation().currentLevel, 2);

    openWith(std::nullopt);
    ASSERT_TRUE(click("Canvas/Back"));
    game.frame();
    EXPECT_EQ(game.active(), kMainMenu);
}

TEST_F(LevelSelect, SetTimeWritesMinutesAndSeconds) {
    openWith(1);
    TextLabel& label = component<TextLabel>("Canvas/Msg");
    // The parts are not padded, so 125 seconds read "2 : 5". Integer division rounds toward zero
    // and the remainder keeps the sign, so -61 gives -1 in both places.
    const std::vector<std::pair<int, std::string>> cases = {
        {125, "2 : 5"}, {0, "0 : 0"}, {60, "1 : 0"}, {3599, "59 : 59"}, {-61, "-1 : -1"}};
    for (const auto& [seconds, shownText] : cases) {
        menu().SetTime(label, seconds);
        EXPECT_EQ(label.text, shownText) << seconds;
    }
}

TEST_F(LevelSelect, DataCheckWantsFourPartsPerCardMatchingButtonsAndAtMostTwelveCards) {
    openWith(1);
    EXPECT_TRUE(problemsOf(menu()).empty());

    component<Button>(card(3, "Select")).onClick[0].arg = Value(int32_t{5});
    // No frame runs before the check, so the badge has to go at once for the card to be seen with
    // three children.
    game.world->destroyImmediate(at(card(4, "Badge")));
    const std::vector<std::string> problems = problemsOf(menu());
    EXPECT_TRUE(mentions(problems, "selects level 5 but sits on the card of level 3"));
    EXPECT_TRUE(mentions(problems, "Level4\" has 3 children"));
    EXPECT_EQ(problems.size(), 2u);

    // The row of 14 is reported for its length; the cap of 12 could never unlock its last two
    // cards.
    openWith(1, kLongRow);
    EXPECT_TRUE(mentions(problemsOf(menu()), "holds 14 level cards"));
}

TEST_F(LevelSelect, ValidatingTheTestScenesFindsOnlyTheLongRow) {
    // Runs the check over every scene in the folder, so a test scene added there with a problem of
    // its own fails the count below.
    const SceneProblems problems = validateScenes(gametest::testData("progress/screens"));
    // Must hold before problems[0] is read, since indexing an empty vector is undefined.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, "long_row.json");
    EXPECT_NE(problems[0].message.find("holds 14 level cards"), std::string::npos)
        << problems[0].toString();
}

}  // namespace
}  // namespace cb::screenstest
