// The vehicle shop: its opening sequence on a fresh and on a used store, the in-order
// unlock and its refusals, coin rewards with the 2-second message, the camera and panel
// motion, navigation and the data check. tests/progress/screens/data/shop.json has four
// vehicles priced 0, 1000, 3000 and 5000, panel places x = 0, 100, 200, 300 and camera
// points at x = 0, 10, 20, 30.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "progress/StoreKeys.h"
#include "progress/VehicleSelection.h"
#include "screens_fixture.h"

namespace cb::screenstest {
namespace {

// The tests play the vehicle shop as a player would, through its buttons and some direct calls,
// and then compare the store, the label texts, what is visible and where things stand. Store
// values are set before open(), because the screen reads them when it starts in its first frame.
// open() also drops earlier log lines and host calls, so later counts belong to the visit under
// test. The short readers below hide the scene paths and store keys.
struct Shop : ScreenTest {
    VehicleSelection& shop() { return component<VehicleSelection>("Canvas"); }
    void setCash(int cash) { store().setInt(StoreKeys::kPlayerCash, cash); }
    void unlock(int vehicle) { store().setInt(StoreKeys::vehicle(vehicle), 1); }
    std::optional<int> cash() { return stored(StoreKeys::kPlayerCash); }
    // An absent key gives an empty optional, which is unequal to 1, so a vehicle without a key
    // counts as locked just like one stored as 0.
    bool unlocked(int vehicle) { return stored(StoreKeys::vehicle(vehicle)) == 1; }
    // Without a part the path names the thumb itself, which carries the button; with one it names
    // a child, so thumb(1, "Lock") gives Canvas/Thumbs/Thumb1/Lock.
    std::string thumb(int vehicle, std::string_view part = {}) {
        std::string path = "Canvas/Thumbs/Thumb" + std::to_string(vehicle);
        if (!part.empty())
            path += "/" + std::string(part);
        return path;
    }
    // The order is acceleration, power, braking, suspension, and the expected lists in the tests
    // must follow it.
    std::vector<float> bars() {
        return {fill("Canvas/Bars/Acceleration"), fill("Canvas/Bars/Power"),
                fill("Canvas/Bars/Braking"), fill("Canvas/Bars/Suspension")};
    }
    bool buyControls() { return shown("Canvas/Panel/Locked"); }
    bool playControls() { return shown("Canvas/Panel/Unlocked"); }
    Vec3 camera() { return at("ShowroomCamera").transform().position(); }
    // Local position, because the panel places it is compared with are relative to the panel's
    // parent; the camera above is read in world space.
    Vec3 panel() { return at("Canvas/Panel").transform().localPosition(); }
};

TEST_F(Shop, FreshStoreGrantsStartingCashAndShowsVehicleZero) {
    open(kVehicleShop);
    EXPECT_EQ(cash(), 1000);
    EXPECT_TRUE(unlocked(0));
    // Tests that the key is absent, not that it holds 0: a stored 0 would fail here, as it would
    // on the next line.
    EXPECT_FALSE(stored(StoreKeys::vehicle(1)));
    EXPECT_FALSE(stored(StoreKeys::kCurrentVehicle));
    EXPECT_EQ(text("Canvas/Cash"), "1000");
    EXPECT_EQ(text("Canvas/Price"), "0");
    EXPECT_EQ(text("Canvas/Panel/PriceBox/Text"), "0");
    EXPECT_EQ(shop().current_selected_vehicle, 0);
    EXPECT_TRUE(playControls());
    EXPECT_FALSE(buyControls());
    EXPECT_EQ(bars(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FALSE(shown("Canvas/NoVideo"));
    EXPECT_FALSE(shown("Canvas/NotEnoughCash"));
    for (int v = 0; v < 4; ++v) {
        EXPECT_FALSE(shown(thumb(v, "Glow"))) << v;
        // Only vehicle 0 was granted, so its lock is hidden and the other three still show theirs.
        EXPECT_EQ(shown(thumb(v, "Lock")), v != 0) << v;
    }
    EXPECT_EQ(shop().set_vehicle_cash, (std::vector<int32_t>{0, 1000, 3000, 5000}));
}

TEST_F(Shop, UsedStoreKeepsCashAndShowsTheLastVehiclePlayed) {
    setCash(7000);
    unlock(1);
    // Vehicle 2 is left locked on purpose: the screen still shows it, but with the buy controls
    // instead of the play controls.
    store().setInt(StoreKeys::kCurrentVehicle, 2);
    open(kVehicleShop);
    EXPECT_EQ(cash(), 7000);
    EXPECT_EQ(text("Canvas/Cash"), "7000");
    EXPECT_EQ(shop().current_vehicle, 2);
    EXPECT_EQ(shop().current_selected_vehicle, 2);
    EXPECT_EQ(text("Canvas/Price"), "3000");
    EXPECT_TRUE(buyControls());
    EXPECT_FALSE(playControls());
    EXPECT_EQ(bars(), (std::vector<float>{0.9f, 0.8f, 0.7f, 0.6f}));
    EXPECT_EQ(shop().target_position.x, 200.0f);
    // Starting the screen sets the price of an unlocked vehicle to 0, so the 1000 of vehicle 1 is
    // gone while 3000 and 5000 remain.
    EXPECT_EQ(shop().set_vehicle_cash, (std::vector<int32_t>{0, 0, 3000, 5000}));
    EXPECT_FALSE(shown(thumb(1, "Lock")));
    EXPECT_TRUE(shown(thumb(2, "Lock")));
}

TEST_F(Shop, AfterTheStoreIsClearedTheShopStartsFromItsDefaults) {
    setCash(12345);
    for (int v = 1; v < 4; ++v)
        unlock(v);
    store().setInt(StoreKeys::kCurrentVehicle, 3);
    open(kVehicleShop);
    ASSERT_EQ(shop().current_selected_vehicle, 3);

    // Emptying the store between two visits shows that cash, unlocks and selection come from the
    // store each time and not from the earlier visit.
    store().deleteAll();
    open(kVehicleShop);
    EXPECT_EQ(cash(), 1000);
    EXPECT_TRUE(unlocked(0));
    for (int v = 1; v < 4; ++v) {
        EXPECT_FALSE(unlocked(v)) << v;
        EXPECT_TRUE(shown(thumb(v, "Lock"))) << v;
    }
    EXPECT_EQ(shop().current_selected_vehicle, 0);
}

TEST_F(Shop, AStoredVehicleOutsideTheShopFallsBackToVehicleZero) {
    // With four vehicles the valid numbers are 0 to 3, so 4 is the first one past the end and -1
    // the first one below.
    for (const int storedVehicle : {4, 99, -1}) {
        SCOPED_TRACE(storedVehicle);
        store().setInt(StoreKeys::kCurrentVehicle, storedVehicle);
        open(kVehicleShop);
        // The log is cleared by open(), so this counts one warning for each bad value and not a
        // running total.
        EXPECT_EQ(warnings("showing vehicle 0"), 1);
        EXPECT_EQ(log.count(LogLevel::Error), 0);
        EXPECT_EQ(shop().current_vehicle, 0);
        EXPECT_EQ(shop().current_selected_vehicle, 0);
        EXPECT_TRUE(playControls());
        EXPECT_EQ(stored(StoreKeys::kCurrentVehicle), storedVehicle);  // nothing rewritten
    }
}

// The starting cash of 1000 equals the price of vehicle 1, so the purchase must be allowed on
// equality and leaves 1000 - 1000 = 0.
TEST_F(Shop, CashEqualToThePriceBuysTheNextVehicle) {
    open(kVehicleShop);
    ASSERT_TRUE(click(thumb(1)));
    EXPECT_EQ(text("Canvas/Price"), "1000");
    EXPECT_TRUE(buyControls());
    ASSERT_TRUE(click("Canvas/Panel/Locked/Buy"));
    EXPECT_TRUE(unlocked(1));
    EXPECT_EQ(cash(), 0);
    EXPECT_EQ(text("Canvas/Cash"), "0");
    EXPECT_TRUE(playControls());
    EXPECT_FALSE(buyControls());
    EXPECT_FALSE(shown(thumb(1, "Lock")));
    EXPECT_EQ(shop().set_vehicle_cash[1], 0);
    // The flag belongs to the last vehicle, so buying vehicle 1 must not create the key.
    EXPECT_FALSE(stored(StoreKeys::kUnlockVehicles));
    // Selected again, the unlocked vehicle shows the price 0.
    shop().vehicleBtnAction(1);
    EXPECT_EQ(text("Canvas/Price"), "0");
}

TEST_F(Shop, BuyingOutOfOrderIsRefusedWithAMessageForTwoSeconds) {
    // Far more than the 5000 asked, so the still locked vehicle 2 is the only reason left to
    // refuse vehicle 3.
    setCash(100000);
    open(kVehicleShop);
    shop().vehicleBtnAction(3);
    ASSERT_TRUE(click("Canvas/Panel/Locked/Buy"));
    EXPECT_FALSE(stored(StoreKeys::vehicle(3)));
    EXPECT_EQ(cash(), 100000);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "请按顺序解锁"));
    EXPECT_EQ(text("Canvas/Msg"), "请按顺序解锁车辆");
    EXPECT_TRUE(shown("Canvas/UnlockPrevious"));
    EXPECT_FALSE(shown("Canvas/NotEnoughCash"));

    // The two runs end at 1.9 s and 2.1 s, on either side of the moment the message is cleared.
    game.runFor(1.9);
    EXPECT_EQ(text("Canvas/Msg"), "请按顺序解锁车辆");
    game.runFor(0.2);
    EXPECT_EQ(text("Canvas/Msg"), "");
    ASSERT_TRUE(click("Canvas/UnlockPrevious/Cross"));
    EXPECT_FALSE(shown("Canvas/UnlockPrevious"));
}

TEST_F(Shop, ThePriceTestComesBeforeTheInOrderRule) {
    // Both refusals apply here: 500 is less than 5000, and vehicle 2 is still locked. Only the
    // cash panel may appear, with no message.
    setCash(500);
    open(kVehicleShop);
    shop().vehicleBtnAction(3);
    shop().btnEvents("buy");
    EXPECT_TRUE(shown("Canvas/NotEnoughCash"));
    EXPECT_FALSE(shown("Canvas/UnlockPrevious"));
    EXPECT_EQ(text("Canvas/Msg"), "");
    EXPECT_EQ(cash(), 500);
    ASSERT_TRUE(click("Canvas/NotEnoughCash/Close"));
    EXPECT_FALSE(shown("Canvas/NotEnoughCash"));
}

TEST_F(Shop, VehicleZeroHasNoPreviousVehicleSoItsUnlockIsRefused) {
    open(kVehicleShop);
    // The price of 0 is covered and the vehicle is already unlocked, yet the in-order rule still
    // refuses the call.
    shop().unlockVehicle(0);
    EXPECT_EQ(text("Canvas/Msg"), "请按顺序解锁车辆");
    EXPECT_EQ(cash(), 1000);
}

TEST_F(Shop, BuyingEveryVehicleInOrderFlagsTheLastOne) {
    // Exactly the sum of the prices, 1000 + 3000 + 5000, so the balance ends at 0 only if each
    // vehicle is charged once.
    setCash(9000);
    open(kVehicleShop);
    for (int v = 1; v <= 3; ++v) {
        SCOPED_TRACE(v);
        // Checked before each purchase, so the flag must still be missing after vehicles 1 and 2
        // and appear only with vehicle 3.
        EXPECT_FALSE(stored(StoreKeys::kUnlockVehicles));
        shop().vehicleBtnAction(v);
        shop().btnEvents("buy");
        EXPECT_TRUE(unlocked(v));
    }
    EXPECT_EQ(cash(), 0);
    EXPECT_EQ(stored(StoreKeys::kUnlockVehicles), 1);
    // Buying an unlocked vehicle again costs nothing.
    shop().btnEvents("buy");
    EXPECT_EQ(cash(), 0);
}

TEST_F(Shop, PlayStoresTheVehicleAndHandsItToTheGameplayScene) {
    unlock(1);
    unlock(2);
    open(kVehicleShop);
    shop().vehicleBtnAction(2);
    ASSERT_TRUE(playControls());
    ASSERT_TRUE(click("Canvas/Panel/Unlocked/Play"));
    EXPECT_EQ(stored(StoreKeys::kCurrentVehicle), 2);
    EXPECT_EQ(navigation().vehicleNumber, 2);
    // A frame has to run before the active scene is read, so that the requested load can take
    // place.
    game.frame();
    EXPECT_EQ(game.active(), kLevelSelect);

    open(kVehicleShop);
    EXPECT_EQ(shop().current_selected_vehicle, 2);
    EXPECT_EQ(shop().target_position.x, 200.0f);
}

TEST_F(Shop, BackReturnsToTheSceneBefore) {
    open(kVehicleShop);
    ASSERT_TRUE(click("Canvas/Back"));
    game.frame();
    // The test opens no main menu itself; the expected scene has build index 1, just below the
    // shop's 2.
    EXPECT_EQ(game.active(), kMainMenu);
}

TEST_F(Shop, TheOtherNamedButtonsDoNothing) {
    open(kVehicleShop);
    for (const char* name : {"videoCash", "videoVehicle", "Play", "BUY", ""}) {
        shop().btnEvents(name);
        // The frame gives a scene change time to happen, so a name that loads a scene fails in its
        // own round.
        game.frame();
        EXPECT_EQ(game.active(), kVehicleShop) << name;
    }
    EXPECT_EQ(cash(), 1000);
    EXPECT_TRUE(game.host.calls().empty());
}

TEST_F(Shop, TwoCoinRewardsASecondApartShareTheFirstClearing) {
    open(kVehicleShop);
    shop().GetCashReward();
    // The 1000 granted on the first visit plus the reward of 20000.
    EXPECT_EQ(cash(), 21000);
    EXPECT_EQ(text("Canvas/Cash"), "21000");
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,获得20000金币!");
    game.runFor(1.0);
    shop().onRewardedVideoCompleted();  // the same reward
    EXPECT_EQ(cash(), 41000);
    EXPECT_EQ(text("Canvas/Cash"), "41000");
    EXPECT_EQ(warnings("获得20000金币"), 2);
    // The first message is due to be cleared at 2.0 s and the second was set at 1.0 s. At 1.9 s
    // the text still stands and at 2.1 s it is gone; a timer restarted by the second reward would
    // have kept it until 3.0 s.
    game.runFor(0.9);
    EXPECT_EQ(text("Canvas/Msg"), "恭喜你,获得20000金币!");
    game.runFor(0.2);  // the first reward's clearing, 1 s after the second message
    EXPECT_EQ(text("Canvas/Msg"), "");
}

TEST_F(Shop, CoinRewardsStopAtTheLargestBalance) {
    const int32_t top = std::numeric_limits<int32_t>::max();
    // Adding 20000 would pass the int range by 15000, so the first reward must stop at the maximum
    // and the second must leave it there.
    setCash(top - 5000);
    open(kVehicleShop);
    shop().GetCashReward();
    EXPECT_EQ(cash(), top);
    shop().GetCashReward();
    EXPECT_EQ(cash(), top);
    EXPECT_EQ(text("Canvas/Cash"), std::to_string(top));
}

TEST_F(Shop, TheCoinButtonAsksTheHostAndGrantsNothingByItself) {
    open(kVehicleShop);
    ASSERT_TRUE(click("Canvas/Coins"));
    // The host gets the request and nothing answers it in this test, so the balance has to stay at
    // 1000.
    ASSERT_EQ(game.host.calls().size(), 1u);
    EXPECT_EQ(game.host.calls()[0].method, "showVideo");
    EXPECT_EQ(game.host.calls()[0].arg, "coin");
    EXPECT_EQ(cash(), 1000);
}

TEST_F(Shop, NoVideoOutcomesShowThePanel) {
    for (void (VehicleSelection::*outcome)() :
         {&VehicleSelection::NoCashRewardForUser, &VehicleSelection::NoVehicleRewardForUser}) {
        // Reopened for each outcome, so the panel seen comes from this call and not from the one
        // before.
        open(kVehicleShop);
        (shop().*outcome)();
        EXPECT_TRUE(shown("Canvas/NoVideo"));
        ASSERT_TRUE(click("Canvas/NoVideo/Close"));
        EXPECT_FALSE(shown("Canvas/NoVideo"));
        EXPECT_EQ(cash(), 1000);
    }
}

TEST_F(Shop, AVehicleVideoUnlocksTheVehicleOnShowAtItsPrice) {
    open(kVehicleShop);
    shop().vehicleBtnAction(1);
    shop().GetVehicleReward();
    EXPECT_TRUE(unlocked(1));
    // The video does not waive the price: the starting 1000 less 1000 for vehicle 1 leaves 0.
    EXPECT_EQ(cash(), 0);
}

TEST_F(Shop, TheCameraStepsOneUnitAFrameAndThePanelEasesIn) {
    open(kVehicleShop);
    ASSERT_EQ(camera().x, 0.0f);
    shop().vehicleBtnAction(2);
    // Taken before the frame runs, because the first easing step is measured from where the panel
    // stands now.
    const Vec3 before = panel();
    game.frame();
    EXPECT_FLOAT_EQ(camera().x, 1.0f);
    // A rate of 2.5 per second over a frame of 1/60 s covers about 4.2 % of the remaining
    // distance, so a panel at x = 0 would move to about 8.33 on its way to 200.
    const float factor = 2.5f / 60;
    EXPECT_NEAR(panel().x, before.x + (200.0f - before.x) * factor, 1e-3);
    EXPECT_FLOAT_EQ(panel().y, 40.0f);
    game.frames(18);
    EXPECT_FLOAT_EQ(camera().x, 19.0f);
    // One unit is left and five frames run, so the camera must stop on the point instead of
    // passing it.
    game.frames(5);
    EXPECT_FLOAT_EQ(camera().x, 20.0f);  // arrives and stays
    EXPECT_FLOAT_EQ(camera().y, 2.0f);
    game.runFor(10);
    // Each step covers a share of what remains, so the panel closes in on 200 without a fixed
    // arrival frame; hence the long run and the tolerance.
    EXPECT_NEAR(panel().x, 200.0f, 0.01);

    // A new selection changes the destination in mid-move.
    shop().vehicleBtnAction(0);
    game.frames(3);
    // Three steps back from 20, taken from where the camera stood.
    EXPECT_FLOAT_EQ(camera().x, 17.0f);
}

TEST_F(Shop, TheVideoSelectionPutsThePanelAtItsFixedHeight) {
    open(kVehicleShop);
    log.clear();
    ASSERT_TRUE(click(thumb(3)));
    EXPECT_TRUE(log.contains(LogLevel::Info, "XXX:3"));
    EXPECT_EQ(shop().current_selected_vehicle, 3);
    // The x of 300 is the panel place of vehicle 3, while the height is 17 and not the 40 the
    // panel keeps after vehicleBtnAction.
    EXPECT_EQ(shop().target_position, (Vec3{300, 17, 0}));
    EXPECT_EQ(text("Canvas/Price"), "5000");
    EXPECT_TRUE(game.host.calls().empty());
}

TEST_F(Shop, ASelectionOutsideTheShopIsAnErrorThatKeepsTheSelection) {
    open(kVehicleShop);
    shop().vehicleBtnAction(1);
    for (const int val : {4, -1}) {
        log.clear();
        shop().vehicleBtnAction(val);
        shop().unlockVehicle(val);
        // One error from each of the two calls, with the log cleared for each value.
        EXPECT_EQ(log.count(LogLevel::Error), 2) << val;
        EXPECT_EQ(shop().current_selected_vehicle, 1);
    }
}

TEST_F(Shop, CoinRewardsLeaveTheBicycleBalanceAlone) {
    // The two cash keys differ only in the case of one letter, so a mix-up of keys would show up
    // here.
    store().setInt(StoreKeys::kBikePlayerCash, 7);
    open(kVehicleShop);
    shop().GetCashReward();
    EXPECT_EQ(stored(StoreKeys::kBikePlayerCash), 7);
}

TEST_F(Shop, DataCheckWantsEveryArrayToCoverEveryVehicleAButtonPasses) {
    open(kVehicleShop);
    EXPECT_TRUE(problemsOf(shop()).empty());

    // Each of the three edits breaks one rule on the running screen: an array one entry short, a
    // price below 0, and a button argument beyond vehicle 3.
    shop().slider_position.pop_back();
    shop().set_vehicle_cash[2] = -1;
    component<Button>(thumb(0)).onClick[0].arg = Value(int32_t{7});
    const std::vector<std::string> problems = problemsOf(shop());
    EXPECT_TRUE(mentions(problems, "slider_position has 3 entries for 4 vehicles"));
    EXPECT_TRUE(mentions(problems, "set_vehicle_cash[2] is negative"));
    EXPECT_TRUE(mentions(problems, "calls vehicleBtnAction with 7, but there are 4 vehicles"));
    // The exact count shows that no edit is reported twice and that nothing else is reported along
    // with them.
    EXPECT_EQ(problems.size(), 3u);
}

}  // namespace
}  // namespace cb::screenstest
