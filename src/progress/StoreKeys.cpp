/*
 * Builds numbered store keys and does the capped balance arithmetic, with addCappedToKey joining a
 * read, addCapped and a write.
 */
#include "progress/StoreKeys.h"

#include <limits>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace cb {

std::string StoreKeys::built(std::string_view prefix, int number) {
    if (number < 0) {
        logError("store key ", prefix, ": negative number ", number, " names no key");
        return {};
    }
    std::string key(prefix);
    key += std::to_string(number);
    return key;
}

int32_t addCapped(int32_t value, int32_t amount) {
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow: 2147483600 + 100
    // gives 2147483700 and is cut to 2147483647.
    const int64_t sum = static_cast<int64_t>(value) + amount;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

int32_t addCappedToKey(SettingsStore& store, std::string_view key, int32_t amount) {
    const int32_t result = addCapped(store.getInt(key), amount);
    store.setInt(key, result);
    return result;
}

}  // namespace cb
