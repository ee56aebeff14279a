// The main menu: its opening sequence on a fresh and on a used store, the consent panel,
// the settings screen, the options toggle, the host pages and the ways out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/host/host_bridge.h"
#include "progress/StoreKeys.h"
#include "shell/AdController.h"
#include "shell/GameConstants.h"
#include "shell/MainMenuController.h"
#include "shell/SceneController.h"
#include "shell/ShellTexts.h"
#include "shell/UserConsent.h"
#include "shell/menu/menu_fixture.h"

namespace cb::menutest {
namespace {

using gametest::countLines;

// Drives the main menu scene by clicks and keys and reads the outcome from the active objects, the
// store, the recorded host calls, the opened addresses and the log. There are two ways out to tell
// apart: the Exit button calls the host directly and logs "Exit" as Info, while the exit screen's
// Yes and the back key go through the bridge, which logs "exit" as a Warning and quits by itself
// in review mode. Consent and progress live in the store and outlast a reload, whereas the options
// toggle lives in the menu component and starts afresh with the scene.
constexpr const char* kMenu = "Canvas/Menu";
constexpr const char* kSettingScreen = "Canvas/SettingScreen";
constexpr const char* kExitScreen = "Canvas/ExitScreen";
constexpr const char* kConsent = "Canvas/Consent";
constexpr const char* kPanelPolicy = "https://citybus.example.com/policy?lang=zh";

struct MainMenu : MenuWorld {
    // Looked up on each call and not kept, because opening the scene again builds a new controller
    // and an old reference would dangle.
    MainMenuController& menu() { return component<MainMenuController>(kMenu); }
    Animator& optionsAnimator() { return component<Animator>("Canvas/OptionsPanel"); }
    // Needs the bridge to exist, so call it after start.
    void setReviewMode(bool on) { AdController::_AdController->pingce = on; }
};

TEST_F(MainMenu, FreshStoreHidesTheScreensShowsConsentAndWritesOnlyTheVolumes) {
    start(kMainMenu);
    EXPECT_FALSE(active(kSettingScreen));
    EXPECT_FALSE(active(kExitScreen));
    EXPECT_TRUE(active(kConsent));
    EXPECT_TRUE(menu().isOptionsPanelOpen);
    EXPECT_FALSE(store().hasKey(StoreKeys::kLevelsUnlocked));  // the menu only reads it
    EXPECT_FALSE(store().hasKey(StoreKeys::kHasOpenWorldMode));
    EXPECT_FALSE(store().hasKey(StoreKeys::kUserConsent));
    // The sound manager's defaults are the only keys the menu scene writes.
    std::vector<std::string> keys;
    for (const auto& [key, value] : store().entries())
        keys.push_back(key);
    // Fails on any additional key, so a new default written while the menu opens has to be added
    // here.
    EXPECT_THAT(keys, ::testing::ElementsAre("MusicVolume", "SoundVolume"));
    EXPECT_TRUE(game.host.calls().empty());
}

// An empty expected value means that the key must be absent, which is not the same as a stored 0.
struct OpenWorldCase {
    int levelsUnlocked;
    std::optional<int> storedBefore;  // "hasOpenWorldMode" before the menu starts
    std::optional<int> expected;      // after; none: absent
};

// The comparison is with 10 itself, not 10 or more: 11 stores nothing. The last case shows that a
// count other than 10 does not clear a flag stored earlier.
TEST_F(MainMenu, OpenWorldFlagIsStoredOnlyAtExactlyTenUnlockedLevels) {
    const std::vector<OpenWorldCase> cases = {
        {9, std::nullopt, std::nullopt},
        {10, std::nullopt, 1},
        {11, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
        {3, 1, 1},  // an earlier flag stays
    };
    for (const OpenWorldCase& c : cases) {
        SCOPED_TRACE(c.levelsUnlocked);
        // Without this the flag stored by the case of 10 would still be there in the case of 11,
        // which expects none.
        store().deleteAll();
        store().setInt(StoreKeys::kLevelsUnlocked, c.levelsUnlocked);
        if (c.storedBefore)
            store().setInt(StoreKeys::kHasOpenWorldMode, *c.storedBefore);
        start(kMainMenu);
        if (c.expected) {
            // The default of -1 keeps an absent key from passing as a stored value.
            EXPECT_EQ(store().getInt(StoreKeys::kHasOpenWorldMode, -1), *c.expected);
        } else {
            EXPECT_FALSE(store().hasKey(StoreKeys::kHasOpenWorldMode));
        }
        EXPECT_EQ(store().getInt(StoreKeys::kLevelsUnlocked), c.levelsUnlocked);
    }
}

TEST_F(MainMenu, AnyNonzeroStoredConsentHidesThePanelAtOnce) {
    // Anything but 0 counts as given, so 2 and -1 hide the panel just as 1 does.
    for (int stored : {1, 2, -1}) {
        SCOPED_TRACE(stored);
        store().setInt(StoreKeys::kUserConsent, stored);
        start(kMainMenu);
        EXPECT_FALSE(active(kConsent));
        EXPECT_EQ(store().getInt(StoreKeys::kUserConsent), stored);  // not rewritten
    }
}

TEST_F(MainMenu, ConsentStaysUpThroughThePolicyPageUntilOkAndNeverShowsAgain) {
    start(kMainMenu);
    click("Canvas/Consent/Policy");
    EXPECT_THAT(urls.opened(), ::testing::ElementsAre(kPanelPolicy));
    EXPECT_TRUE(active(kConsent));
    // Opening the policy is not an answer: nothing is stored until Ok is clicked.
    EXPECT_FALSE(store().hasKey(StoreKeys::kUserConsent));

    click("Canvas/Consent/Ok");
    EXPECT_FALSE(active(kConsent));
    EXPECT_EQ(store().getInt(StoreKeys::kUserConsent), 1);

    // A later run of the menu: hidden from the start.
    open(kAfterMenu);
    open(kMainMenu);
    EXPECT_FALSE(active(kConsent));
}

TEST_F(MainMenu, ConsentNotGivenShowsAgainAndSoDoesAWipedStore) {
    start(kMainMenu);
    // Leaving without Ok is the only way to decline.
    click("Canvas/Buttons/Play");
    // The click on Play only asks for the switch; this frame carries it out, so the menu is really
    // left before it is opened again.
    frame();
    open(kMainMenu);
    EXPECT_TRUE(active(kConsent));
    EXPECT_FALSE(store().hasKey(StoreKeys::kUserConsent));

    click("Canvas/Consent/Ok");
    input.pressKey(Key::D);  // the clear-all key
    frame();
    EXPECT_FALSE(store().hasKey(StoreKeys::kUserConsent));
    // The menu is opened anew because the stored consent is looked at when the scene starts.
    open(kMainMenu);
    EXPECT_TRUE(active(kConsent));
}

TEST_F(MainMenu, ConsentPolicyDefaultsToAWebAddressAndRefusesAnyOther) {
    start(kAfterMenu);
    // Built in code and not loaded from a scene, so policy holds the default of the class and not
    // the address that the menu's scene data gives it.
    UserConsent& consent = world().createObject("Consent").addComponent<UserConsent>();
    EXPECT_EQ(consent.policy, shell_texts::kPrivacyPolicyAddress);
    EXPECT_TRUE(isWebAddress(consent.policy));
    consent.PrivacyPolicy();
    // The second call is refused with a warning, which leaves the first address as the only one
    // opened.
    consent.policy = "file:///etc/passwd";
    consent.PrivacyPolicy();
    EXPECT_THAT(urls.opened(), ::testing::ElementsAre(shell_texts::kPrivacyPolicyAddress));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "refused"));
}

TEST_F(MainMenu, OptionsButtonTogglesShouldOpenFalseTrueFalse) {
    start(kMainMenu);
    // The panel counts as open when the menu starts, so the first click closes it.
    const std::vector<bool> expected = {false, true, false};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        click("Canvas/Buttons/Options");
        EXPECT_EQ(menu().isOptionsPanelOpen, expected[i]);
        // The flag and the animator parameter change within the click; the animator's state
        // follows one frame later, hence the frame before the next check.
        EXPECT_EQ(optionsAnimator().getBool(shell_texts::kShouldOpen), expected[i]);
        frame();  // the panel's own animation follows the parameter
        EXPECT_EQ(optionsAnimator().currentState(), expected[i] ? "Opened" : "Closed");
    }
    EXPECT_EQ(countLines(log, LogLevel::Info, "here"), 3);
}

TEST_F(MainMenu, OptionsToggleStartsOpenOnEveryEntry) {
    start(kMainMenu);
    click("Canvas/Buttons/Options");
    open(kAfterMenu);
    open(kMainMenu);
    EXPECT_TRUE(menu().isOptionsPanelOpen);
    // The first click after coming back closes again. Had the closed state survived the reload,
    // this click would have set the parameter to true.
    click("Canvas/Buttons/Options");
    EXPECT_FALSE(optionsAnimator().getBool(shell_texts::kShouldOpen));
}

TEST_F(MainMenu, SettingsShowsWithFalseAndHidesWithTrue) {
    start(kMainMenu);
    click("Canvas/Buttons/Settings");
    EXPECT_TRUE(active(kSettingScreen));
    // A second click leaves the screen up, since the button is no toggle: it passes false, which
    // shows the screen, and Close passes true, which hides it.
    click("Canvas/Buttons/Settings");
    EXPECT_TRUE(active(kSettingScreen));
    click("Canvas/SettingScreen/Close");
    EXPECT_FALSE(active(kSettingScreen));
}

TEST_F(MainMenu, DontExitHidesTheExitScreen) {
    start(kMainMenu);
    object(kExitScreen).setActive(true);  // however the layout opens it
    click("Canvas/ExitScreen/No");
    EXPECT_FALSE(active(kExitScreen));
    EXPECT_TRUE(game.host.calls().empty());
}

TEST_F(MainMenu, PlayGoesToTheNextSceneThroughTheController) {
    start(kMainMenu);
    click("Canvas/Buttons/Play");
    EXPECT_EQ(game.active(), kMainMenu);  // the switch comes next frame
    frame();
    EXPECT_EQ(game.active(), kAfterMenu);
    // The controller keeps its own scene number, which has to agree with the scene that is really
    // active.
    EXPECT_EQ(SceneController::instance->SceneNumber, kAfterMenu);
    EXPECT_EQ(game.host.count("ShowADChangePage"), 1);
}

struct PageCase {
    const char* button;
    const char* method;
};

TEST_F(MainMenu, PrivacyAndMoreGamesGoToTheBridgeWhichHonoursReviewMode) {
    const std::vector<PageCase> cases = {{"Canvas/Buttons/Privacy", "Privacy"},
                                         {"Canvas/Buttons/MoreGames", "moregame"}};
    start(kMainMenu);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.method);
        setReviewMode(false);
        game.host.clear();
        log.clear();
        click(c.button);
        ASSERT_EQ(game.host.calls().size(), 1u);
        EXPECT_EQ(game.host.calls()[0].method, c.method);
        // No argument at all, which the record keeps apart from an empty one.
        EXPECT_EQ(game.host.calls()[0].arg, std::nullopt);
        EXPECT_EQ(countLines(log, LogLevel::Warning, c.method), 1);

        setReviewMode(true);
        game.host.clear();
        log.clear();
        click(c.button);
        EXPECT_TRUE(game.host.calls().empty());
        // The bridge writes its line in both modes; review mode leaves out the host call alone.
        EXPECT_EQ(countLines(log, LogLevel::Warning, c.method), 1);
    }
}

TEST_F(MainMenu, ExitCallsTheHostDirectlyEvenInReviewMode) {
    start(kMainMenu);
    for (bool review : {false, true}) {
        SCOPED_TRACE(review);
        // The setting belongs to the bridge, and this button does not pass through it, so both
        // rounds expect the same result.
        setReviewMode(review);
        game.host.clear();
        log.clear();
        click("Canvas/Buttons/Exit");
        EXPECT_EQ(game.host.count("exit"), 1);
        EXPECT_EQ(game.host.calls().size(), 1u);
        EXPECT_EQ(countLines(log, LogLevel::Info, "Exit"), 1);
        // Not through the bridge: its own line is not written.
        EXPECT_EQ(countLines(log, LogLevel::Warning, "exit"), 0);
    }
}

TEST_F(MainMenu, DoExitGoesThroughTheBridgeWhichQuitsDirectlyInReviewMode) {
    start(kMainMenu);
    object(kExitScreen).setActive(true);
    click("Canvas/ExitScreen/Yes");
    EXPECT_EQ(game.host.count("exit"), 1);
    EXPECT_EQ(countLines(log, LogLevel::Warning, "exit"), 1);

    // The recording host notes the call without acting on it, so a quit here could only have come
    // from the bridge.
    EXPECT_FALSE(quit.requested());

    setReviewMode(true);
    game.host.clear();
    log.clear();
    click("Canvas/ExitScreen/Yes");
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(countLines(log, LogLevel::Warning, "exit"), 1);
    // The same button now sends nothing to the host, and the bridge requests the quit itself.
    EXPECT_TRUE(quit.requested());
}

TEST_F(MainMenu, ExitInReviewModeDoesNotQuitByItself) {
    start(kMainMenu);
    setReviewMode(true);
    click("Canvas/Buttons/Exit");
    EXPECT_EQ(game.host.count("exit"), 1);
    EXPECT_FALSE(quit.requested());  // the host decides
}

// The back key belongs to the bridge: in the menu it leaves through exit() once per
// press, and nothing of the menu answers it as well.
TEST_F(MainMenu, BackKeyLeavesThroughTheBridgeOncePerPressAndTheMenuStaysAsItWas) {
    start(kMainMenu);
    // Opened first so that a menu which answered the back key by closing a screen would be caught
    // by the check on it below.
    click("Canvas/Buttons/Settings");
    input.pressKey(Key::Escape);
    frame();
    EXPECT_EQ(game.host.count("exit"), 1);
    EXPECT_EQ(game.host.calls().size(), 1u);
    EXPECT_EQ(countLines(log, LogLevel::Warning, "exit"), 1);
    EXPECT_EQ(countLines(log, LogLevel::Info, "Exit"), 0);  // not the menu's own Exit
    frames(3);                                              // held, not pressed again
    input.releaseKey(Key::Escape);
    frame();
    EXPECT_EQ(game.host.count("exit"), 1);
    EXPECT_EQ(game.active(), kMainMenu);
    EXPECT_TRUE(active(kSettingScreen));
    EXPECT_FALSE(active(kExitScreen));
    EXPECT_TRUE(active(kConsent));
    EXPECT_FALSE(store().hasKey(StoreKeys::kUserConsent));
}

TEST_F(MainMenu, BackKeyInReviewModeQuitsWithoutAHostCall) {
    start(kMainMenu);
    setReviewMode(true);
    input.pressKey(Key::Escape);
    frame();
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_TRUE(quit.requested());
}

TEST_F(MainMenu, AFailingHostExitEndsTheHandlerAndTheMenuStays) {
    start(kMainMenu);
    game.host.setFailing(true);
    click("Canvas/Buttons/Exit");
    ASSERT_EQ(game.host.calls().size(), 1u);
    // A failing host still records the call and marks it, so the attempt can be told from no call
    // at all.
    EXPECT_TRUE(game.host.calls()[0].failed);
    EXPECT_EQ(countLines(log, LogLevel::Info, "Exit"), 1);  // written before the call
    EXPECT_TRUE(log.contains(LogLevel::Error, "host call exit failed"));
    // The failure ends the click handler but not the game: the next frame runs and the menu is
    // still there.
    frame();
    EXPECT_EQ(game.active(), kMainMenu);
    EXPECT_TRUE(active(kMenu));
}

TEST_F(MainMenu, PromotionAndRatingHandlersDoNothing) {
    start(kMainMenu);
    // Compared with a copy and not with an empty store, because opening the menu has already
    // stored the two volumes.
    const auto before = store().entries();
    MainMenuController& m = menu();
    m.Game1();
    m.Game2();
    m.Game3();
    m.RateUs();
    m.MoreAppsYes();
    EXPECT_EQ(store().entries(), before);
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_TRUE(urls.opened().empty());

    // The shared rate-us operation is the one that stores the flag.
    GameConstants::RateUs(store());
    EXPECT_EQ(store().getInt(StoreKeys::kRateUs), 1);
}

TEST_F(MainMenu, MissingScreensAreReportedNotDereferenced) {
    start(kAfterMenu);
    MainMenuController& bare = world().createObject("BareMenu").addComponent<MainMenuController>();
    // Its start has to cope with the unset screens as well, before the handlers are called one by
    // one.
    frame();  // its start runs
    bare.Settings(false);
    bare.DontExit();
    bare.ShowOptionsPanel();
    // The flag flips from its initial true even though there is no panel to animate; the missing
    // panel is only logged.
    EXPECT_FALSE(bare.isOptionsPanelOpen);
    EXPECT_TRUE(log.contains(LogLevel::Error, "SettingScreen is not set"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "ExitScreen is not set"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "OptionsPanel is not set"));
}

}  // namespace
}  // namespace cb::menutest
