// The host bridge in a running game: review-mode rewards on the real screens, the back
// key and the clear-all key, and videos of the desktop host ending in their rewards.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/app_quit.h"
#include "platform/host/desktop_host.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_focus.h"
#include "progress/StoreKeys.h"
#include "shell/AdController.h"
#include "shell/ShowAds.h"
#include "shell/game_world.h"

namespace cb {
namespace {

using gametest::countLines;

// Runs a booted game world with either a recording host or the desktop host and checks what the
// bridge does with videos, the back key and the D key. Apart from the override test, every test
// begins with start, which opens the boot scene so that the bridge exists, sets its review mode,
// opens the screen under test and drops what was recorded so far. A click or a key press follows,
// and the outcome is read from the store, the log, the host's calls and the quit flag.
enum Scene { kBoot = 0, kMainMenu = 1, kShop = 2, kLevelSelect = 3 };

// The log, input and quit members stand before the world because members are destroyed in reverse
// order: the world is given pointers to two of them and may log while tearing down.
struct HostInGame : ::testing::Test {
    LogCapture log;
    Input input;
    AppQuit quit;
    gametest::GameWorld game{gametest::testData("shell/host")};

    HostInGame() {
        // The focus is static and would carry over from one test to the next, so it is cleared at
        // both ends.
        UiFocus::clear();
        game.world->services().input = &input;
        game.world->services().quit = &quit;
    }
    ~HostInGame() override {
        // Also static: a test that sets the override may be stopped early by an assertion, so the
        // fixture resets it.
        AdController::reviewModeOverride.reset();
        UiFocus::clear();
    }

    AdController& bridge() { return *AdController::_AdController; }
    // Boots (the bridge lives from there on) and opens `scene`; earlier calls dropped.
    void start(int scene, bool review) {
        game.open(kBoot);
        ASSERT_TRUE(AdController::_AdController);
        bridge().pingce = review;
        game.open(scene);
        ASSERT_EQ(game.active(), scene);
        // Cleared last, so that exact counts in a test cover its own actions and not what the two
        // scenes sent or logged while opening.
        game.host.clear();
        log.clear();
    }
    void click(const char* path) {
        // A failed ASSERT leaves this helper but not the calling test, whose later checks still
        // run.
        SceneObject* o = game.world->findPath(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->getComponent<Button>()->click()) << path;
    }
    // A frame as the engine runs it: the key edges last that one frame.
    void frame() {
        // The frame must run first: beginFrame ends the key edges, so in the other order a press
        // would be gone before an update saw it.
        game.frame();
        input.beginFrame();
    }
    // One frame in which `key` goes down, then its release.
    void tap(Key key) {
        input.pressKey(key);
        frame();
        input.releaseKey(key);
    }
    int cash() const { return game.store->getInt(StoreKeys::kPlayerCash); }
    int unlocked() const { return game.store->getInt(StoreKeys::kLevelsUnlocked); }
    bool shown(const char* path) const { return game.world->findPath(path)->activeInHierarchy(); }
};

TEST_F(HostInGame, ReviewModeCoinVideoPaysAtOnceWithoutTheHost) {
    start(kShop, true);
    const int before = cash();
    click("Canvas/Coins");
    // No frame runs between the click and this read, so the reward has to be paid inside the click
    // itself.
    EXPECT_EQ(cash(), before + 20000);
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(countLines(log, LogLevel::Warning, "showVideo:coin"), 1);
}

TEST_F(HostInGame, ReviewModeLevelVideoUnlocksTheNextLevelAtOnce) {
    start(kLevelSelect, true);
    ASSERT_EQ(unlocked(), 1);
    click("Canvas/Row/Level2/Badge");
    EXPECT_EQ(unlocked(), 2);
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(countLines(log, LogLevel::Warning, "showVideo:unlockLevel"), 1);
}

TEST_F(HostInGame, ReviewModeTypesAreExactAndOthersDoNothing) {
    start(kShop, true);
    const int before = cash();
    // A comparison that ignored case or trimmed spaces would pay coins for the first two.
    for (const char* type : {"Coin", "coin ", "unlocklevel", ""})
        bridge().showVideo(type);
    EXPECT_EQ(cash(), before);
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(HostInGame, ReviewModeWithoutTheScreenIsReportedNotGranted) {
    start(kMainMenu, true);
    bridge().showVideo("coin");
    EXPECT_TRUE(log.contains(LogLevel::Error, "no active VehicleSelection"));
    EXPECT_FALSE(game.store->hasKey(StoreKeys::kPlayerCash));
}

TEST_F(HostInGame, OutsideReviewModeTheVideoIsOneHostCallAndGrantsNothing) {
    start(kShop, false);
    const int before = cash();
    click("Canvas/Coins");
    ASSERT_EQ(game.host.calls().size(), 1u);
    EXPECT_EQ(game.host.calls()[0].method, "showVideo");
    EXPECT_EQ(game.host.calls()[0].arg, "coin");
    // Nothing reports the end of the video back to the game, so even a few frames later no reward
    // may appear.
    game.frames(3);
    EXPECT_EQ(cash(), before);
}

TEST_F(HostInGame, TheReviewModeOverrideReplacesTheScenesSetting) {
    // Set before the boot scene opens, where the bridge picks it up. start is not used because it
    // would write pingce itself.
    AdController::reviewModeOverride = true;
    game.open(kBoot);
    EXPECT_TRUE(bridge().pingce);
}

TEST_F(HostInGame, TheBackKeyCallsExitInEveryScene) {
    for (const int scene : {kMainMenu, kShop, kLevelSelect}) {
        SCOPED_TRACE(scene);
        start(scene, false);
        tap(Key::Escape);
        EXPECT_EQ(game.host.count("exit"), 1);
        EXPECT_EQ(countLines(log, LogLevel::Warning, "exit"), 1);
        // Held down, the key does not repeat.
        input.pressKey(Key::Escape);
        for (int i = 0; i < 5; ++i)
            frame();
        input.releaseKey(Key::Escape);
        // One call from the tap and one from the held press, whose five frames add no more than
        // that.
        EXPECT_EQ(game.host.count("exit"), 2);
        EXPECT_FALSE(quit.requested());
    }
}

TEST_F(HostInGame, InReviewModeTheBackKeyQuitsAtOnce) {
    start(kShop, true);
    tap(Key::Escape);
    EXPECT_TRUE(quit.requested());
    EXPECT_TRUE(game.host.calls().empty());
}

TEST_F(HostInGame, AFailingExitEndsTheFrameHandlerAndIsReported) {
    start(kMainMenu, false);
    game.host.setFailing(true);
    tap(Key::Escape);
    // The failing call is still recorded, and the bridge does not fall back to quitting by itself.
    EXPECT_EQ(game.host.count("exit"), 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "host call exit failed"));
    EXPECT_FALSE(quit.requested());
}

TEST_F(HostInGame, TheDKeyDeletesEveryStoredKeyAndScreensStartFromTheDefaults) {
    start(kShop, true);
    click("Canvas/Coins");
    game.store->setInt(StoreKeys::kLevelsUnlocked, 7);
    // Cash is now 1000 + 20000 = 21000 and the level count 7, so the 1000 and 1 read at the end
    // can only come from a reset.
    ASSERT_GT(cash(), 1000);
    tap(Key::D);
    EXPECT_EQ(countLines(log, LogLevel::Warning, "清除缓存"), 1);
    EXPECT_TRUE(game.store->entries().empty());
    // The next screens see a first run: the shop's starting cash, one level unlocked.
    game.open(kShop);
    EXPECT_EQ(cash(), 1000);
    game.open(kLevelSelect);
    EXPECT_EQ(unlocked(), 1);
}

TEST_F(HostInGame, ShowAdsHoldsItsSlotAndDoesNothing) {
    start(kMainMenu, false);
    const auto* ads = game.world->findPath("Banner")->getComponent<ShowAds>();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->index, 3);
    // The 1 shows that the message reached a handler, so the silence checked below is the
    // handler's own.
    EXPECT_EQ(sendMessage(*game.world, "Banner", "TestingAd"), 1);
    game.frame();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(game.host.calls().empty());
}

// The desktop host as the game's host: the video ends, then the screen's reward runs.
struct DesktopHostInGame : HostInGame {
    DesktopHost desktop;
    DesktopHostInGame() {
        // Replaces the recording host that GameWorld put in, so these tests judge by the store,
        // the panels and the quit flag.
        game.world->services().host = &desktop;
        desktop.attach(*game.world);
    }
    ~DesktopHostInGame() override { desktop.detach(); }
};

TEST_F(DesktopHostInGame, ACoinVideoPaysWhenItEnds) {
    desktop.setOptions({.videoSeconds = 2, .videosAvailable = true});
    start(kShop, false);
    const int before = cash();
    click("Canvas/Coins");
    EXPECT_EQ(cash(), before);
    // At 60 frames a second this is 90 frames, short of the 2 second video; the 60 frames that
    // follow bring it to 2.5 seconds, past the end.
    game.runFor(1.5);
    EXPECT_EQ(cash(), before);
    game.runFor(1);
    EXPECT_EQ(cash(), before + 20000);
}

TEST_F(DesktopHostInGame, ALevelVideoUnlocksTheNextLevelWhenItEnds) {
    start(kLevelSelect, false);
    click("Canvas/Row/Level2/Badge");
    EXPECT_EQ(unlocked(), 1);
    // With the options left at their defaults one frame is enough to end the video, but the click
    // alone is not.
    game.frame();
    EXPECT_EQ(unlocked(), 2);
}

TEST_F(DesktopHostInGame, WithoutVideosTheScreensShowTheirNotAvailablePanel) {
    desktop.setOptions({.videoSeconds = 0, .videosAvailable = false});
    start(kShop, false);
    // Hidden by hand first, so that finding it shown later proves that the refused video opened
    // it.
    game.world->findPath("Canvas/NoVideo")->setActive(false);
    const int before = cash();
    click("Canvas/Coins");
    game.frame();
    EXPECT_EQ(cash(), before);
    EXPECT_TRUE(shown("Canvas/NoVideo"));

    start(kLevelSelect, false);
    game.world->findPath("Canvas/NoVideo")->setActive(false);
    click("Canvas/Row/Level2/Badge");
    game.frame();
    EXPECT_EQ(unlocked(), 1);
    EXPECT_TRUE(shown("Canvas/NoVideo"));
}

TEST_F(DesktopHostInGame, TheHostsExitQuitsTheApp) {
    start(kMainMenu, false);
    tap(Key::Escape);
    EXPECT_TRUE(quit.requested());
}

}  // namespace
}  // namespace cb
