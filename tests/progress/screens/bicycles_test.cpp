// The bicycle screen: its opening sequence on a fresh and on a used store, browsing,
// buying with the strictly-greater rule, its own lower-case keys, muting, navigation by
// scene name and the data check. tests/progress/screens/data/bicycles.json has five
// bicycles priced 0, 100, 250, 500 and 900, three bars, and thumbnails that are also the
// selection buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/render/texture.h"
#include "progress/BicycleSelection.h"
#include "progress/StoreKeys.h"
#include "screens_fixture.h"

namespace cb::screenstest {
namespace {

// Checks the bicycle screen by filling the store, opening the scene and reading back what is
// shown, stored and logged. The helpers turn bicycle numbers into object paths and collect the
// numbers of the bicycles, locks and pressed thumbnails that show, so a test compares whole lists
// and also notices extra entries. Opening reads the store, so keys must be set before open().
// Scene changes asked for by a button are checked after a game.frame().
struct Bicycles : ScreenTest {
    BicycleSelection& screen() { return component<BicycleSelection>("Canvas"); }
    std::string bike(int i) { return "Garage/Bike" + std::to_string(i); }
    std::string lock(int i) { return "Canvas/Locks/Lock" + std::to_string(i); }
    std::string thumb(int i) { return "Canvas/Thumbs/Thumb" + std::to_string(i); }
    std::vector<int> bikesShown() {
        std::vector<int> shownBikes;
        for (int i = 0; i < 5; ++i) {
            if (shown(bike(i)))
                shownBikes.push_back(i);
        }
        return shownBikes;
    }
    std::vector<int> locksShown() {
        std::vector<int> locks;
        for (int i = 0; i < 5; ++i) {
            if (shown(lock(i)))
                locks.push_back(i);
        }
        return locks;
    }
    // Thumbnails that show their pressed picture.
    std::vector<int> pressed() {
        std::vector<int> thumbs;
        for (int i = 0; i < 5; ++i) {
            // ASSERT cannot be used in a function that returns a value, so a missing sprite is
            // reported here and then skipped by the null check below.
            const auto& sprite = component<Image>(thumb(i)).sprite;
            EXPECT_TRUE(sprite) << i;
            if (sprite && sprite->name() == "Pressed" + std::to_string(i))
                thumbs.push_back(i);
        }
        return thumbs;
    }
    // The bars rise in steps of 0.03 from the first: 0.2 means 0.2, 0.23 and 0.26.
    void expectBars(float first) {
        EXPECT_NEAR(fill("Canvas/Bars/Bar1"), first, 1e-5);
        EXPECT_NEAR(fill("Canvas/Bars/Bar2"), first + 0.03f, 1e-5);
        EXPECT_NEAR(fill("Canvas/Bars/Bar3"), first + 0.06f, 1e-5);
    }
    // Empty when the key was never written, which lets a test tell that apart from a stored 0.
    std::optional<int> bikeCash() { return stored(StoreKeys::kBikePlayerCash); }
    AudioSource& source(const char* name) {
        return component<AudioSource>(std::string("Audio/") + name);
    }
    SceneObject* focused() { return UiFocus::current(); }
};

TEST_F(Bicycles, FreshStoreShowsBicycleZeroUnlocked) {
    open(kBicycles);
    EXPECT_EQ(stored(StoreKeys::unlockBike(0)), 1);
    // Opening writes the unlock flag of bicycle 0 but neither the choice nor the balance. The
    // screen shows "0" for a balance that is not in the store.
    EXPECT_FALSE(stored(StoreKeys::kCurrentPlayer));
    EXPECT_FALSE(bikeCash());
    EXPECT_EQ(screen().current_player, 0);
    EXPECT_EQ(bikesShown(), std::vector<int>{0});
    EXPECT_EQ(locksShown(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_FALSE(shown("Canvas/Buy"));
    EXPECT_EQ(text("Canvas/Balance"), "0");
    EXPECT_EQ(text("Canvas/Price"), "0");
    EXPECT_EQ(pressed(), std::vector<int>{0});
    expectBars(0.2f);
    EXPECT_EQ(focused(), &at(thumb(0)));
    EXPECT_FALSE(source("Sound").mute());
    EXPECT_FALSE(source("Music").mute());
}

TEST_F(Bicycles, UsedStoreShowsTheChosenBicycleWithItsPrice) {
    store().setInt(StoreKeys::unlockBike(2), 1);
    store().setInt(StoreKeys::kCurrentPlayer, 2);
    store().setInt(StoreKeys::kBikePlayerCash, 300);
    open(kBicycles);
    EXPECT_EQ(bikesShown(), std::vector<int>{2});
    // Bicycle 0 has no lock although the test stored only the flag of bicycle 2: opening unlocks
    // it by itself.
    EXPECT_EQ(locksShown(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(text("Canvas/Balance"), "300");
    EXPECT_EQ(text("Canvas/Price"), "250");
    EXPECT_EQ(pressed(), std::vector<int>{2});
    expectBars(0.6f);
    EXPECT_EQ(focused(), &at(thumb(2)));
    EXPECT_EQ(screen().current_player, 0);  // only "play" sets it
}

TEST_F(Bicycles, AStoredBicycleOutsideTheScreenCountsAsBicycleZero) {
    // The screen holds bicycles 0 to 4, so 5 is the first number beyond it.
    for (const int storedBike : {5, 40, -3}) {
        SCOPED_TRACE(storedBike);
        store().setInt(StoreKeys::kCurrentPlayer, storedBike);
        open(kBicycles);
        EXPECT_EQ(warnings("using bicycle 0"), 1);
        EXPECT_EQ(log.count(LogLevel::Error), 0);
        EXPECT_EQ(bikesShown(), std::vector<int>{0});
        EXPECT_EQ(text("Canvas/Price"), "0");
        EXPECT_EQ(pressed(), std::vector<int>{0});
        EXPECT_EQ(stored(StoreKeys::kCurrentPlayer), storedBike);  // nothing rewritten
    }
}

TEST_F(Bicycles, TheStoredFlagsMuteSoundAndMusic) {
    // The flag means muted, not enabled, so 1 silences the source.
    store().setInt(StoreKeys::kSound, 1);
    store().setInt(StoreKeys::kMusic, 5);  // any nonzero value
    open(kBicycles);
    EXPECT_TRUE(source("Sound").mute());
    EXPECT_TRUE(source("Music").mute());
    EXPECT_TRUE(source("Music").isPlaying());  // muted, not stopped
}

TEST_F(Bicycles, BrowsingToALockedBicycleOffersItsPurchase) {
    open(kBicycles);
    ASSERT_TRUE(click(thumb(1)));
    EXPECT_TRUE(source("Sound").isPlaying());  // the click
    EXPECT_EQ(pressed(), std::vector<int>{1});
    EXPECT_EQ(bikesShown(), std::vector<int>{1});
    EXPECT_TRUE(shown("Canvas/Buy"));
    EXPECT_TRUE(shown("Canvas/Play"));  // left as it was
    EXPECT_EQ(text("Canvas/Price"), "100");
    expectBars(0.3f);
}

TEST_F(Bicycles, BuyingNeedsMoreThanThePrice) {
    struct Case {
        int cash;
        int bike;
        bool bought;
    };
    // With price 100, a balance of 100 is refused and 101 is accepted, leaving 1. For bicycle 3 at
    // 500, a balance of 1000 leaves 500.
    const std::vector<Case> cases = {
        {0, 1, false},   {99, 1, false},  {100, 1, false}, {101, 1, true},
        {250, 2, false}, {1000, 3, true}, {0, 0, false},  // price 0 needs 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cat(c.cash, " for bicycle ", c.bike));
        // Removes the unlock flag and balance of the previous case. It must come first, or it
        // would wipe the values set below.
        store().deleteAll();
        store().setInt(StoreKeys::kBikePlayerCash, c.cash);
        store().setInt(StoreKeys::kPlayerCash, 1000000);  // the shop's balance does not count
        open(kBicycles);
        // This call offers the purchase whether or not the bicycle is unlocked, so Buy can be
        // clicked even for bicycle 0.
        screen().bikeSelectionEvents(c.bike);
        // Stops here if another bicycle shows, since the checks after Buy would then speak about
        // the wrong one.
        ASSERT_EQ(bikesShown(), std::vector<int>{c.bike});
        ASSERT_TRUE(click("Canvas/Buy"));
        EXPECT_EQ(screen().active_index, c.bike);
        const int price = screen().bike_prices[static_cast<size_t>(c.bike)];
        EXPECT_EQ(shown("Canvas/CashNotEnough"), !c.bought);
        EXPECT_EQ(stored(StoreKeys::kPlayerCash), 1000000);
        if (c.bought) {
            EXPECT_EQ(bikeCash(), c.cash - price);
            EXPECT_EQ(text("Canvas/Balance"), std::to_string(c.cash - price));
            EXPECT_EQ(stored(StoreKeys::unlockBike(c.bike)), 1);
            EXPECT_FALSE(shown(lock(c.bike)));
            EXPECT_FALSE(shown("Canvas/Buy"));
            EXPECT_TRUE(shown("Canvas/Play"));
        } else {
            EXPECT_EQ(bikeCash(), c.cash);
            EXPECT_EQ(text("Canvas/Balance"), std::to_string(c.cash));
            // A refused purchase writes no unlock flag. Only bicycle 0 has one, and that comes
            // from opening the screen.
            EXPECT_EQ(stored(StoreKeys::unlockBike(c.bike)) == 1, c.bike == 0);
            EXPECT_TRUE(shown("Canvas/Buy"));
            ASSERT_TRUE(click("Canvas/CashNotEnough/Ok"));
            EXPECT_FALSE(shown("Canvas/CashNotEnough"));
        }
    }
}

TEST_F(Bicycles, BrowsingBeyondTheFirstFourOnlyRedrawsTheThumbnails) {
    open(kBicycles);
    // Bicycle 4 is the fifth. Its thumbnail click plays the sound and clears the other pressed
    // pictures, while bicycle, price, bars and buttons stay those of bicycle 0.
    ASSERT_TRUE(click(thumb(4)));
    EXPECT_TRUE(source("Sound").isPlaying());
    EXPECT_EQ(pressed(), std::vector<int>{4});  // none of the first four
    EXPECT_EQ(bikesShown(), std::vector<int>{0});
    EXPECT_FALSE(shown("Canvas/Buy"));
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_EQ(text("Canvas/Price"), "0");
    expectBars(0.2f);
    // A number beyond all five bicycles is ignored in the same way, without an error.
    screen().unlockBikeEvents(7);
    EXPECT_EQ(bikesShown(), std::vector<int>{0});
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(Bicycles, BrowsingToAnUnlockedBicycleOffersPlayAndHighlightsIt) {
    store().setInt(StoreKeys::unlockBike(3), 1);
    open(kBicycles);
    // Shows a locked bicycle first, so that Buy is visible and the checks below see it give way to
    // Play.
    screen().bikeSelectionEvents(2);
    ASSERT_TRUE(shown("Canvas/Buy"));
    screen().unlockBikeEvents(3);
    EXPECT_TRUE(shown("Canvas/Play"));
    EXPECT_FALSE(shown("Canvas/Buy"));
    EXPECT_EQ(bikesShown(), std::vector<int>{3});
    EXPECT_EQ(text("Canvas/Price"), "500");
    expectBars(0.9f);
    // Unlike the price and the bars, the focus moves to the thumbnail without any click on it.
    EXPECT_EQ(focused(), &at(thumb(3)));
}

TEST_F(Bicycles, PlayStoresTheShownBicycleAndLoadsModeSelection) {
    store().setInt(StoreKeys::unlockBike(2), 1);
    open(kBicycles);
    // Browsing alone stores no choice. Play writes it at once, while the scene change is seen a
    // frame later.
    screen().unlockBikeEvents(2);
    ASSERT_TRUE(click("Canvas/Play"));
    EXPECT_EQ(stored(StoreKeys::kCurrentPlayer), 2);
    EXPECT_EQ(screen().current_player, 2);
    game.frame();
    EXPECT_EQ(game.active(), kModeSelection);

    // Opening again reads the choice that Play stored, so bicycle 2 returns with its price of 250.
    open(kBicycles);
    EXPECT_EQ(bikesShown(), std::vector<int>{2});
    EXPECT_EQ(text("Canvas/Price"), "250");
}

TEST_F(Bicycles, BackLoadsTheMainMenuByName) {
    open(kBicycles);
    ASSERT_TRUE(click("Canvas/Back"));
    game.frame();
    EXPECT_EQ(game.active(), kMainMenu);
}

TEST_F(Bicycles, UnknownNamesOnlyClick) {
    open(kBicycles);
    // The balance is 0, so a real purchase attempt would bring up the dialog. Its absence below
    // shows that "Buy" is not taken as one here.
    screen().btnEvent("Buy");
    screen().btnEvent("OK");
    EXPECT_TRUE(source("Sound").isPlaying());
    // Gives a scene change, had one been asked for, the frame it needs to land.
    game.frame();
    EXPECT_EQ(game.active(), kBicycles);
    EXPECT_FALSE(shown("Canvas/CashNotEnough"));
}

TEST_F(Bicycles, BarFillsOfTheFirstFourBicycles) {
    // Bicycles 0 to 3 have a fill; -1 is the answer for any other number and not a fill to draw.
    const std::vector<std::pair<int, float>> cases = {{0, 0.2f}, {1, 0.3f},  {2, 0.6f},
                                                      {3, 0.9f}, {4, -1.0f}, {-1, -1.0f}};
    for (const auto& [bike, first] : cases)
        EXPECT_FLOAT_EQ(BicycleSelection::firstBarFill(bike), first) << bike;
    open(kBicycles);
    screen().bikeProperties(1);
    expectBars(0.3f);
    // The field ends one step beyond the last bar: 0.3 + 3 * 0.03 = 0.39, while the third bar
    // shows 0.36.
    EXPECT_NEAR(screen().fill_amount_value, 0.39f, 1e-5);
    screen().bikeProperties(9);  // changes nothing
    expectBars(0.3f);
}

TEST_F(Bicycles, DataCheckWantsEveryArrayToCoverEveryBicycleAButtonPasses) {
    open(kBicycles);
    // The untouched scene must pass, so every problem found below comes from the edits.
    EXPECT_TRUE(problemsOf(screen()).empty());

    // Three separate faults, one problem each. The count of five bicycles does not come from this
    // array, which now has four entries.
    screen().bike_prices.pop_back();
    screen().lock_bikes[1] = nullptr;
    // Valid arguments are 0 to 4, so 6 would reach past every array.
    component<Button>(thumb(2)).onClick[0].arg = Value(int32_t{6});
    const std::vector<std::string> problems = problemsOf(screen());
    EXPECT_TRUE(mentions(problems, "bike_prices has 4 entries for 5 bicycles"));
    EXPECT_TRUE(mentions(problems, "lock_bikes[1] is not set"));
    EXPECT_TRUE(mentions(problems, "calls bikeSelectionEvents with 6, but there are 5 bicycles"));
    // The exact count makes sure that no fault sets off further messages.
    EXPECT_EQ(problems.size(), 3u);
}

}  // namespace
}  // namespace cb::screenstest
