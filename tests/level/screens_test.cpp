// The level screens: pause and resume, the time-up offer and its outcomes, game over, and
// leaving the level by restart, next level and main menu.
#include <gmock/gmock.h>

#include <string>

#include "level_fixture.h"

namespace cb::test {
namespace {

using Screens = LevelTest;

// Opens, answers and leaves the level screens by button clicks, by direct calls on the UI manager
// and by messages sent to "Canvas" as the host would. The state they share is which screens show,
// the time scale, the pausePress flag and the number of ad requests the host has recorded. Game
// time moves in quarter seconds and only while the time scale is above zero, so runUntil can reach
// only moments before the game stops. Leaving a level takes two steps: the click sets the level
// and time scale, and the next frame brings the new scene.
constexpr const char* kAllScreens[] = {
    "Canvas/Screens/Pause",   "Canvas/Screens/LevelComplete", "Canvas/Screens/LastLevelComplete",
    "Canvas/Screens/TimesUp", "Canvas/Screens/GameOver",      "Canvas/Screens/TimeOffer"};

// Only `visible` of the level screens is showing (nullptr: none).
void expectOnlyScreen(const LevelTest& t, const char* visible) {
    for (const char* screen : kAllScreens) {
        // With nullptr the && stops before a string is built from it, and every screen is then
        // expected to be hidden.
        EXPECT_EQ(t.shown(screen), visible && std::string(visible) == screen) << screen;
    }
}

TEST_F(Screens, PauseStopsTheGameOnceWithOneAdAndResumeHidesEveryScreen) {
    play(1);
    ASSERT_TRUE(click("Canvas/HUD/PauseButton"));
    EXPECT_TRUE(ui().pausePress);
    EXPECT_EQ(timeScale(), 0);
    expectOnlyScreen(*this, "Canvas/Screens/Pause");
    // A second pause while already paused must not ask for another ad, so the count below stays at
    // 1.
    ui().Pause();
    EXPECT_EQ(hostCalls("ShowAD"), 1);
    // Eight frames would be two seconds at normal speed; with the time scale at 0 they add
    // nothing.
    frames(8);
    EXPECT_DOUBLE_EQ(now(), 0);  // the countdown stands still
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "1:30");

    ASSERT_TRUE(click("Canvas/Screens/Pause/Resume"));
    EXPECT_FALSE(ui().pausePress);
    EXPECT_EQ(timeScale(), 1);
    expectOnlyScreen(*this, nullptr);
    frame();
    EXPECT_DOUBLE_EQ(now(), 0.25);
}

TEST_F(Screens, ResumeWithoutPauseChangesNothingNotEvenAfterGameOver) {
    play(1);
    // Shown directly and not through Pause(), so pausePress is still false and Resume() has
    // nothing to undo.
    at("Canvas/Screens/TimesUp")->setActive(true);
    ui().Resume();
    EXPECT_EQ(timeScale(), 1);
    EXPECT_TRUE(shown("Canvas/Screens/TimesUp"));

    // Game over stops the game without setting pausePress. Resume() goes by that flag, so it
    // cannot restart a lost level.
    ui().LockScreens(ScreenName::GameOverScreen, false);
    ui().Resume();
    EXPECT_EQ(timeScale(), 0);
    EXPECT_TRUE(shown("Canvas/Screens/GameOver"));
    EXPECT_TRUE(shown("Canvas/Screens/TimesUp"));
}

TEST_F(Screens, GameOverStopsTheGameShowsTheReasonAndLeavesOtherScreens) {
    play(1);
    at("Canvas/Screens/Pause")->setActive(true);
    runUntil(20.25);
    ui().LockScreens(ScreenName::GameOverScreen, false);
    ui().SetGameOverText("\"你忘了转弯\"");
    EXPECT_EQ(timeScale(), 0);
    EXPECT_FALSE(ui().pausePress);
    EXPECT_TRUE(shown("Canvas/Screens/GameOver"));
    EXPECT_TRUE(shown("Canvas/Screens/Pause"));
    EXPECT_EQ(text("Canvas/Screens/GameOver/Reason"), "\"你忘了转弯\"");
    EXPECT_EQ(hostCalls("ShowAD"), 1);
    // Game over at 20.25 s leaves no time stored for level 1.
    EXPECT_EQ(stored("levelTimeValue1"), std::nullopt);
}

TEST_F(Screens, EveryTableEntryOfAScreenIsShownWithItsOwnAd) {
    play(1);
    // Adds a second entry under the same name. Showing goes through the whole table and asks for
    // an ad per entry, hence two calls.
    ui().Screens.push_back({ScreenName::GameOverScreen, at("Canvas/Screens/TimesUp"), false});
    ui().LockScreens(ScreenName::GameOverScreen, true);
    EXPECT_TRUE(shown("Canvas/Screens/GameOver"));
    EXPECT_TRUE(shown("Canvas/Screens/TimesUp"));
    EXPECT_EQ(hostCalls("ShowAD"), 2);
    ui().DeactiveScreen(ScreenName::GameOverScreen);
    expectOnlyScreen(*this, nullptr);
    // The lookup gives the first entry with the name, even though two match now, and null when
    // there is none.
    EXPECT_EQ(ui().getScreenObject(ScreenName::GameOverScreen), at("Canvas/Screens/GameOver"));
    EXPECT_EQ(ui().getScreenObject(ScreenName::RateUsScreen), nullptr);
}

TEST_F(Screens, AnEntryWithoutAScreenNameIsHiddenNotShownByNone) {
    play(1);
    DialogScreen unnamed;  // _ScreenName left at none
    unnamed.ScreenObject = at("Canvas/Screens/TimesUp");
    ui().Screens.push_back(unnamed);
    at("Canvas/Screens/TimesUp")->setActive(true);
    // The screen was made active just above, so finding none showing means that this call hid it.
    ui().LockScreens(ScreenName::none, true);
    expectOnlyScreen(*this, nullptr);
    EXPECT_EQ(ui().getScreenObject(ScreenName::none), nullptr);
}

TEST_F(Screens, OnlyCompletionAndGameOverScreensAskForAnAd) {
    const ScreenName quiet[] = {ScreenName::TimesUpScreen, ScreenName::TimeRewardedVideoScreen,
                                ScreenName::RateUsScreen, ScreenName::none};
    play(1);
    for (ScreenName name : quiet)
        ui().LockScreens(name, true);
    EXPECT_EQ(hostCalls("ShowAD"), 0);
    EXPECT_EQ(timeScale(), 1);
}

// The three ways out of the time-up offer.
struct OfferCase {
    // Serves as the trace text and as the name of the operation sent to the canvas.
    const char* outcome;
    float timeScale;
    bool pausePress;
    const char* screen;
    bool timesUp;
};

TEST_F(Screens, EachOutcomeOfTheTimeOffer) {
    // Refusal and dismissal both end on the TimesUp screen, but only NoRewardForUser keeps the
    // game stopped with pausePress set. The reward alone clears the timer's TimesUp.
    const OfferCase cases[] = {
        {"GetReward", 1, false, nullptr, false},
        {"NoRewardForUser", 0, true, "Canvas/Screens/TimesUp", true},
        {"DismissRewardedVideoScreen", 1, false, "Canvas/Screens/TimesUp", true},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Clears what an earlier case may have stored, so the check for a missing level time
        // speaks for this case only.
        store->deleteAll();
        play(5);  // 8 seconds
        // Level 5 lasts 8 s. Time counts as up at 7.25, when less than a whole second is left, and
        // the offer follows half a second later, at 7.75.
        runUntil(7.75);
        expectOnlyScreen(*this, "Canvas/Screens/TimeOffer");
        ASSERT_EQ(timeScale(), 0);
        ASSERT_TRUE(ui().pausePress);
        // As the host activity reports a video's outcome: by object and operation name.
        EXPECT_EQ(sendMessage(*world, "Canvas", c.outcome), 1);
        EXPECT_EQ(timeScale(), c.timeScale);
        EXPECT_EQ(ui().pausePress, c.pausePress);
        expectOnlyScreen(*this, c.screen);
        EXPECT_EQ(timer().TimesUp, c.timesUp);
        EXPECT_EQ(stored("levelTimeValue5"), std::nullopt);
    }
}

TEST_F(Screens, TheRewardSetsTheDeadline75SecondsAfterTheGrant) {
    // The player's click and the host's answer are input of a frame: the countdown of that
    // same frame starts from the full 75 seconds.
    for (const bool byHost : {false, true}) {
        SCOPED_TRACE(byHost ? "the host's message" : "the player's click");
        play(5);
        runUntil(7.75);
        if (byHost)
            frameWithInput([&] { EXPECT_EQ(sendMessage(*world, "Canvas", "GetReward"), 1); });
        else
            ASSERT_TRUE(clickInFrame("Canvas/Screens/TimeOffer/Watch"));
        // The grant comes at 7.75 s, and 7.75 + 75 = 82.75.
        EXPECT_FLOAT_EQ(timer().LevelTime, 82.75f);
        EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "1:15");
        frames(4);  // a second later
        EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "1:14");
    }
    // A later expiry raises the offer again.
    runUntil(82.5);
    // With the deadline at 82.75, less than a second is left from 82.0 on, and the offer comes
    // half a second later, at 82.5.
    EXPECT_TRUE(shown("Canvas/Screens/TimeOffer"));
}

TEST_F(Screens, TheRewardGrantedAt130SecondsRunsTo205) {
    play(2);
    timer().LevelTime = 1000;  // no expiry on the way
    runUntil(130);
    ui().GetReward();
    // Counted from the moment of the grant, 130 + 75, and not added to the old deadline, which
    // would give 1075.
    EXPECT_FLOAT_EQ(timer().LevelTime, 205);
    timer().onGui();  // an interface pass before the next frame
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "1:15");
}

TEST_F(Screens, ARefusedOfferLetsTheCountdownRunNegativeWithoutASecondOffer) {
    play(5);
    runUntil(7.75);
    ASSERT_TRUE(click("Canvas/Screens/TimeOffer/NoThanks"));
    runUntil(9.75);
    // The remaining time is cut toward zero: 8 - 9.75 = -1.75 shows as -1, and a second later
    // -2.75 shows as -2.
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "0:-1");
    runUntil(10.75);
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "0:-2");
    runUntil(30);
    // More than 20 seconds after the refusal there is still no second offer, and the game runs on.
    expectOnlyScreen(*this, "Canvas/Screens/TimesUp");
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(Screens, APauseBeforeTheOfferHoldsItUntilResume) {
    play(5);
    runUntil(7.25);  // time is up; the offer follows half a second later
    ASSERT_TRUE(timer().TimesUp);
    ui().Pause();
    // Twelve frames are three seconds at normal speed, far more than the half second the offer
    // waits. It does not appear, because the wait runs on game time, which stands at 7.25.
    frames(12);
    expectOnlyScreen(*this, "Canvas/Screens/Pause");
    ui().Resume();
    frame();
    // One frame after the resume it is 7.5 s, so half of the wait is still to come.
    EXPECT_FALSE(shown("Canvas/Screens/TimeOffer"));
    frame();  // 7.75 s
    expectOnlyScreen(*this, "Canvas/Screens/TimeOffer");
    EXPECT_EQ(timeScale(), 0);
    EXPECT_TRUE(ui().pausePress);
    EXPECT_EQ(hostCalls("ShowAD"), 1);  // the pause's only
}

TEST_F(Screens, ACompletedLevelGetsNoOffer) {
    const int levels[] = {4, 5};  // level 4 completes at its start; 5 is the last level
    for (int level : levels) {
        SCOPED_TRACE(level);
        play(level);
        // Does nothing for level 4, whose tasks are closed already, and closes the open ones of
        // level 5.
        completeLevel();
        runUntil(level == 4 ? 31 : 9);
        // Shows that the limit has really passed, so the missing offer is due to the completed
        // level and not to time left over.
        EXPECT_TRUE(timer().TimesUp);
        EXPECT_FALSE(shown("Canvas/Screens/TimeOffer"));
        EXPECT_EQ(timeScale(), 1);
        EXPECT_FALSE(ui().pausePress);
    }
}

TEST_F(Screens, RestartReloadsTheGameplaySceneAtNormalSpeed) {
    play(2);
    // Moves past the first task, so that task number 0 after the restart proves the level began
    // anew.
    levels().ChangeTask();
    ui().Pause();
    ASSERT_TRUE(click("Canvas/Screens/Pause/Restart"));
    // Checked before the next frame: the click itself restores the speed, since a time scale of 0
    // would otherwise carry over into the reloaded scene.
    EXPECT_EQ(timeScale(), 1);
    EXPECT_EQ(hostCalls("ShowADChangePage"), 1);
    frame();
    EXPECT_EQ(scenes->activeSceneBuildIndex(), kGameplay);
    // The build index is the same before and after a restart, so the task number and the pause
    // flag are what show the reload.
    EXPECT_EQ(levels().m_level.currentTaskNo, 0);
    EXPECT_FALSE(ui().pausePress);
    EXPECT_EQ(SceneController::instance->currentLevel, 2);
}

TEST_F(Screens, NextLevelRaisesTheLevelAndStepsBackToTheLoadingScene) {
    play(4);
    // Level 4 completes as it starts, so its completion screen is up without any play.
    ASSERT_TRUE(shown("Canvas/Screens/LevelComplete"));
    ASSERT_TRUE(click("Canvas/Screens/LevelComplete/Next"));
    // The level is raised at the click, before the loading scene arrives with the next frame.
    EXPECT_EQ(SceneController::instance->currentLevel, 5);
    EXPECT_TRUE(log.contains("Here I am again3"));
    EXPECT_EQ(hostCalls("ShowADChangePage"), 1);
    frame();
    EXPECT_EQ(scenes->activeSceneBuildIndex(), kLoading);
}

TEST_F(Screens, MainMenuLeavesAPausedLevelAtNormalSpeed) {
    play(3);
    ui().Pause();
    ASSERT_TRUE(click("Canvas/Screens/Pause/Menu"));
    EXPECT_EQ(timeScale(), 1);
    EXPECT_EQ(SceneController::instance->SceneNumber, kMenu);
    frame();
    EXPECT_EQ(scenes->activeSceneBuildIndex(), kMenu);
    // The manager goes with its scene, so code that runs in the menu must not expect an instance.
    EXPECT_EQ(LevelsUIManager::instance.get(), nullptr);
}

TEST_F(Screens, TheNewestManagerReplacesAnOlderOne) {
    play(1, kTwoManagers);
    EXPECT_EQ(LevelsUIManager::instance.get(), at("Canvas")->getComponent<LevelsUIManager>());
    // Another frame is run before the old canvas is looked up, as its removal need not be finished
    // when play() returns.
    frame();
    EXPECT_EQ(at("OldCanvas"), nullptr);
    EXPECT_TRUE(ui().ShouldDestroyOnLoad());
}

}  // namespace
}  // namespace cb::test
