// Rewarded videos reach the screens that asked for them through the desktop host, by the
// message path of the phone's host: a watched coin video pays the shop's reward, a
// watched unlock video raises the level select's count, and an unavailable video shows
// each screen's video-not-available panel. In review mode the bridge grants the reward
// itself, at once.
#include <gtest/gtest.h>

#include "platform/host/desktop_host.h"
#include "progress/StoreKeys.h"
#include "screens_fixture.h"
#include "shell/AdController.h"

namespace cb::screenstest {
namespace {

struct Videos : ScreenTest {
    DesktopHost desktop;  // goes before the world

    Videos() {
        game.world->services().host = &desktop;
        desktop.attach(*game.world);
    }
    ~Videos() override {
        desktop.detach();
        game.world->services().host = &game.host;
    }
    void watch(bool available) { desktop.setOptions({0, available}); }
};

TEST_F(Videos, AWatchedCoinVideoPaysTheShopsReward) {
    watch(true);
    open(kVehicleShop);
    ASSERT_TRUE(click("Canvas/Coins"));
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 1000);  // nothing before the video ends
    game.frame();
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 21000);
    EXPECT_EQ(text("Canvas/Cash"), "21000");
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,获得20000金币!");
    EXPECT_FALSE(shown("Canvas/NoVideo"));
}

TEST_F(Videos, AWatchedUnlockVideoUnlocksTheNextLevel) {
    watch(true);
    store().setInt(StoreKeys::kLevelsUnlocked, 3);
    open(kLevelSelect);
    ASSERT_TRUE(click("Canvas/Row/Level4/Badge"));
    game.frame();
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 4);
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,成功解锁第4关");
    EXPECT_TRUE(shown("Canvas/Row/Level5/Badge"));
}

TEST_F(Videos, AnUnavailableVideoShowsEachScreensPanelAndGrantsNothing) {
    watch(false);
    open(kVehicleShop);
    ASSERT_TRUE(click("Canvas/Coins"));
    game.frame();
    EXPECT_TRUE(shown("Canvas/NoVideo"));
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 1000);

    open(kLevelSelect);
    ASSERT_TRUE(click("Canvas/Row/Level2/Badge"));
    game.frame();
    EXPECT_TRUE(shown("Canvas/NoVideo"));
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 1);
}

TEST_F(ScreenTest, ReviewModeGrantsEachScreensRewardAtOnceWithoutTheHost) {
    AdController::_AdController->pingce = true;
    open(kVehicleShop);
    ASSERT_TRUE(click("Canvas/Coins"));
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 21000);
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,获得20000金币!");

    store().setInt(StoreKeys::kLevelsUnlocked, 5);
    open(kLevelSelect);
    ASSERT_TRUE(click("Canvas/Row/Level6/Badge"));
    EXPECT_EQ(stored(StoreKeys::kLevelsUnlocked), 6);
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,成功解锁第6关");
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace cb::screenstest
