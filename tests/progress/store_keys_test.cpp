// The store's key table: built keys and capped balance changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"
#include "progress/StoreKeys.h"

namespace cb {
namespace {

// Checks how store keys are built from numbers and how balances are added without leaving the
// 32-bit range. Sums are tested first as plain values and then through a store in memory, where
// the capped result must be both returned and written. The two limits below serve as inputs and as
// expected results.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(StoreKeys, BuiltKeysArePrefixAndPlainDecimalDigits) {
    EXPECT_EQ(StoreKeys::vehicle(0), "Vehicle0");
    EXPECT_EQ(StoreKeys::vehicle(12), "Vehicle12");
    EXPECT_EQ(StoreKeys::unlockBike(0), "unlockBike0");
    EXPECT_EQ(StoreKeys::unlockBike(7), "unlockBike7");
    EXPECT_EQ(StoreKeys::levelTimeValue(1), "levelTimeValue1");
    EXPECT_EQ(StoreKeys::levelTimeValue(10), "levelTimeValue10");
    EXPECT_EQ(StoreKeys::levelTimeValue(kMax), "levelTimeValue2147483647");
}

TEST(StoreKeys, NegativeNumberNamesNoKeyAndTouchesNone) {
    LogCapture log;
    auto store = SettingsStore::openInMemory();
    store->setInt("Vehicle1", 1);
    const std::string key = StoreKeys::vehicle(-1);
    EXPECT_EQ(key, "");
    EXPECT_TRUE(log.contains(LogLevel::Error, "negative"));
    // The key returned for a bad number reads as 0 and refuses a write, so Vehicle1 stays the only
    // entry.
    EXPECT_EQ(store->getInt(key), 0);
    EXPECT_FALSE(store->setInt(key, 1));
    EXPECT_EQ(store->entries().size(), 1u);
}

// The store must tell upper from lower case, or the two balances would share one entry.
TEST(StoreKeys, CashKeysDifferOnlyInCase) {
    EXPECT_EQ(StoreKeys::kPlayerCash, "PlayerCash");
    EXPECT_EQ(StoreKeys::kBikePlayerCash, "playerCash");
}

struct AddCase {
    int32_t value, amount, expected;
};

TEST(AddCapped, StopsAtTheEndsOfTheIntRange) {
    // The cases sit on both sides of each limit: kMax - 5000 plus 5000 reaches kMax exactly, while
    // kMax - 4999 plus 5000 would be one too many and is cut. kMin + 5 less 10 is cut to kMin, and
    // kMax plus kMin gives -1 with no cut.
    const std::vector<AddCase> cases = {
        {0, 5000, 5000},           {1000, 20000, 21000},  {kMax - 4999, 5000, kMax},
        {kMax - 5000, 5000, kMax}, {kMax, 20000, kMax},   {kMax, kMax, kMax},
        {500, -800, -300},         {kMin + 5, -10, kMin}, {kMin, kMin, kMin},
        {kMax, kMin, -1},
    };
    for (const AddCase& c : cases) {
        EXPECT_EQ(addCapped(c.value, c.amount), c.expected) << c.value << " + " << c.amount;
    }
}

TEST(AddCapped, KeyRoundTripWritesTheCappedSum) {
    auto store = SettingsStore::openInMemory();
    EXPECT_EQ(addCappedToKey(*store, StoreKeys::kPlayerCash, 5000), 5000);  // missing reads 0
    store->setInt(StoreKeys::kPlayerCash, kMax - 1);
    EXPECT_EQ(addCappedToKey(*store, StoreKeys::kPlayerCash, 5000), kMax);
    EXPECT_EQ(store->getInt(StoreKeys::kPlayerCash), kMax);
    // The write must not reach the bicycle key, which was never set and so reads 0.
    EXPECT_EQ(store->getInt(StoreKeys::kBikePlayerCash), 0);
}

}  // namespace
}  // namespace cb
