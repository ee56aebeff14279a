/*
 * Writes the integer 1 under the rate-us key of the caller's store; repeated calls leave the same
 * value.
 */
#include "shell/GameConstants.h"

#include <string>

#include "platform/store/settings_store.h"
#include "progress/StoreKeys.h"

namespace cb {

void GameConstants::RateUs(SettingsStore& store) {
    store.setInt(StoreKeys::kRateUs, 1);
}

}  // namespace cb
