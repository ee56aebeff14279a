// The cross-promotion icons: one icon at a time in child order on game time, the trigger
// at each switch, taps opening the icon's own name, and the scene data checks of the
// menu folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/scenes/scene_manager.h"
#include "platform/scenes/scene_problem.h"
#include "platform/ui/ui_focus.h"
#include "shell/SetRandomGameIcons.h"
#include "shell/menu/menu_fixture.h"

namespace cb::menutest {
namespace {

// Steps the icon row through game time and records when it switches and to which child. startMenu
// loads the menu and notes the moment the icons were enabled; runUntil then advances frames up to
// a time counted from that moment and returns one Switch for each frame that ends with the trigger
// pending. A test that enables the row again must therefore set enabledAt again, or its times
// would count from the first start. The last test stands apart: it validates the scene data of the
// folder without running a world.
constexpr const char* kIcons = "Canvas/Icons";

// Equality is exact, with no tolerance on the time, so the frame steps must add up to the expected
// whole seconds without rounding.
struct Switch {
    double at;  // game seconds after the icons were enabled
    int shown;  // the one active child
    friend bool operator==(const Switch&, const Switch&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Switch; without it a failure would print raw bytes.
void PrintTo(const Switch& s, std::ostream* os) {
    *os << "{" << s.at << " s, icon " << s.shown << "}";
}

struct Icons : MenuWorld {
    SceneObject* holder = nullptr;
    double enabledAt = 0;

    void startMenu() {
        open(kBoot);
        game.scenes->loadScene(kMainMenu);
        frame();  // the icons are enabled in this frame
        // Read after the frame that enables the icons, since their first delay counts from there.
        enabledAt = world().clock().time();
        holder = &object(kIcons);
    }
    // The only active child, -1 for none, -2 for several.
    int shown() const {
        // With children 0 and 2 active, found goes from -1 to 0 and then to -2; a further active
        // child keeps it at -2.
        int found = -1;
        for (size_t i = 0; i < holder->childCount(); ++i) {
            if (holder->child(i)->activeSelf())
                found = found == -1 ? static_cast<int>(i) : -2;
        }
        return found;
    }
    // A trigger reads as true from being set until the animator uses it up, which happens in the
    // next frame. That is why runUntil notes a switch once and not on every frame after it.
    bool triggerPending() { return holder->getComponent<Animator>()->getBool("trigger"); }
    // Runs frames until `until` seconds after enabling; notes every switch (the frame in
    // which the trigger became pending).
    std::vector<Switch> runUntil(double until) {
        std::vector<Switch> switches;
        // Counts game time, so this loop would never end while the time scale is 0.
        while (world().clock().time() - enabledAt < until) {
            frame();
            if (triggerPending())
                switches.push_back({world().clock().time() - enabledAt, shown()});
        }
        return switches;
    }
};

TEST_F(Icons, ThreeIconsSwitchAtSevenThenEveryFiveSecondsInChildOrder) {
    startMenu();
    EXPECT_EQ(shown(), -2);  // all three, as the scene left them
    // The first switch comes after 7 seconds and the others 5 apart: 7, 12, 17, 22. The next, at
    // 27, lies beyond the 23 seconds run. The index goes up by one modulo 3, giving 1, 2, 0, 1.
    const std::vector<Switch> switches = runUntil(23);
    EXPECT_THAT(switches,
                ::testing::ElementsAre(Switch{7, 1}, Switch{12, 2}, Switch{17, 0}, Switch{22, 1}));
    // Despite its name, randomNum holds the index of the icon shown last and moves in order.
    EXPECT_EQ(component<SetRandomGameIcons>(kIcons).randomNum, 1);
}

TEST_F(Icons, IconsLeftAsTheSceneLeftThemUntilTheFirstSwitch) {
    startMenu();
    runUntil(6.75);
    EXPECT_EQ(shown(), -2);
    EXPECT_FALSE(triggerPending());
    frame();  // 7 s
    EXPECT_EQ(shown(), 1);
    frame();  // the trigger starts the animation and is used up
    EXPECT_EQ(holder->getComponent<Animator>()->currentState(), "Pulse");
    EXPECT_FALSE(triggerPending());
}

TEST_F(Icons, StoppedTimeHoldsTheIcons) {
    startMenu();
    runUntil(6);
    world().clock().setTimeScale(0);
    // Counted in frames because the clock stands still; these 100 frames must not bring the first
    // switch any closer.
    frames(100);
    EXPECT_EQ(shown(), -2);
    world().clock().setTimeScale(1);
    const std::vector<Switch> switches = runUntil(12);
    EXPECT_THAT(switches, ::testing::ElementsAre(Switch{7, 1}, Switch{12, 2}));
}

TEST_F(Icons, EnablingAgainWaitsTheFullDelayAndGoesOnFromTheLastIcon) {
    startMenu();
    runUntil(7);
    ASSERT_EQ(shown(), 1);
    SetRandomGameIcons& icons = component<SetRandomGameIcons>(kIcons);
    icons.setEnabled(false);
    // Past 12 seconds, when a routine still running would have switched to icon 2.
    runUntil(15);
    EXPECT_EQ(shown(), 1);  // no routine while disabled

    icons.setEnabled(true);
    enabledAt = world().clock().time();
    const std::vector<Switch> switches = runUntil(12);
    // After enabling, the first wait is again 7 seconds and not 5, and the index goes on from 1 to
    // 2 and then 0.
    EXPECT_THAT(switches, ::testing::ElementsAre(Switch{7, 2}, Switch{12, 0}));
}

TEST_F(Icons, HidingTheRowStopsTheRoutine) {
    startMenu();
    holder->setActive(false);
    // Longer than the 7 second delay, so a routine that ran on while hidden would have moved the
    // index, and the switch below would not show icon 1.
    runUntil(10);
    holder->setActive(true);
    enabledAt = world().clock().time();
    const std::vector<Switch> switches = runUntil(7);
    EXPECT_THAT(switches, ::testing::ElementsAre(Switch{7, 1}));
}

TEST_F(Icons, OneIconIsShownAgainAndTriggeredAtEverySwitch) {
    open(kBoot);
    game.scenes->loadScene(kOneIcon);
    frame();
    enabledAt = world().clock().time();
    holder = &object("Icons");
    EXPECT_EQ(shown(), -1);  // the scene leaves it hidden
    const std::vector<Switch> switches = runUntil(3);
    // With a single child the next index is (0 + 1) mod 1 = 0, so the same icon comes up each
    // time, yet the trigger is still set.
    EXPECT_THAT(switches, ::testing::ElementsAre(Switch{1, 0}, Switch{2, 0}, Switch{3, 0}));
}

// Icon names hold slashes, so icons are reached by child index, not by path.
TEST_F(Icons, TappingAnIconOpensItsNameAtTheTimeOfTheTap) {
    startMenu();
    auto tap = [&](size_t i) { return holder->child(i)->getComponent<Button>()->click(); };
    ASSERT_TRUE(tap(0));
    ASSERT_TRUE(tap(2));
    // Renamed after the scene has loaded: a handler that kept the names from the start would open
    // the old address.
    holder->child(1)->setName("https://games.example.com/renamed");
    ASSERT_TRUE(tap(1));
    EXPECT_THAT(urls.opened(), ::testing::ElementsAre("https://games.example.com/city-taxi",
                                                      "http://games.example.com/tram?from=citybus",
                                                      "https://games.example.com/renamed"));
}

TEST_F(Icons, OpenUrlOpensWebAddressesOnly) {
    startMenu();
    SetRandomGameIcons& icons = component<SetRandomGameIcons>(kIcons);
    icons.openURL("https://games.example.com/direct");
    icons.openURL("javascript:alert(1)");
    // Contains a web address but does not begin with one, so it is refused like the line before;
    // each refusal logs one warning.
    icons.openURL("-x https://games.example.com");
    EXPECT_THAT(urls.opened(), ::testing::ElementsAre("https://games.example.com/direct"));
    EXPECT_EQ(log.count(LogLevel::Warning), 2);
}

TEST_F(Icons, TheClickHandlerIgnoresAFocusOutsideTheRow) {
    startMenu();
    // The handler takes the tapped icon from the focus, and this object is not a child of the row.
    UiFocus::setCurrent(&object("Canvas/Menu"));
    component<SetRandomGameIcons>(kIcons).openClickedIcon();
    EXPECT_TRUE(urls.opened().empty());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no icon of its own was tapped"));
}

TEST_F(Icons, AStoredIndexOutsideTheRowStillNamesAChild) {
    startMenu();
    SetRandomGameIcons& icons = component<SetRandomGameIcons>(kIcons);
    icons.randomNum = 2147483647;
    runUntil(7);
    EXPECT_EQ(icons.randomNum, 2);  // (2^31 - 1 + 1) mod 3, without overflowing
    EXPECT_EQ(shown(), 2);
    icons.randomNum = -6;  // below 0: taken into the row as well
    runUntil(12);
    // In C++ -5 % 3 is -2, which names no child; lifted by 3 it becomes 1.
    EXPECT_EQ(icons.randomNum, 1);  // (-6 + 1) mod 3
    EXPECT_EQ(shown(), 1);
}

TEST(MenuScenes, EveryMenuSceneLoadsAndOnlyTheBadDataIsFlagged) {
    std::vector<std::string> problems;
    for (const SceneProblem& p : validateScenes(gametest::testData("shell/menu")))
        problems.push_back(p.toString());
    const std::string at = "bad_data.json: /: ";
    // ElementsAre checks order and number as well, so a problem reported for another scene of the
    // folder would fail here too.
    EXPECT_THAT(
        problems,
        ::testing::ElementsAre(
            at + "Menu (MainMenuController): ExitScreen is not set",
            at + "Menu (MainMenuController): OptionsPanel \"Panel\" needs an Animator with the "
                 "bool parameter \"ShouldOpen\"",
            at + "Consent (UserConsent): policy \"file:///etc/passwd\" is not an http or https "
                 "address",
            at + "Sound (SoundManager): _MusicAudioSources[0] has no m_AudioSource",
            at + "Sound (SoundManager): SoundsSlider \"Panel\" has no Slider",
            at + "Sound (SoundManager): MusicSlider \"Loud\" runs from 0 to 10, not from 0 to 1",
            at + "NoIcons (SetRandomGameIcons): SetRandomGameIcons has no icons (children)",
            at + "NoIcons (SetRandomGameIcons): SetRandomGameIcons needs an Animator with the "
                 "trigger \"trigger\"",
            at + "NoIcons (SetRandomGameIcons): delay -1 is negative",
            at + "NoIcons (SetRandomGameIcons): randomNum -2 is negative",
            at + "NoIcons (SetRandomGameIcons): waitTime 0 is not above 0",
            at + "OddIcons (SetRandomGameIcons): icon \"OddIcons/games.example.com/plain\" is not "
                 "named with an http or https address",
            at + "OddIcons (SetRandomGameIcons): icon "
                 "\"OddIcons/https://games.example.com/no-button\" has no Button"));
}

}  // namespace
}  // namespace cb::menutest
