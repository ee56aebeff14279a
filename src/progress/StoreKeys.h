// The keys of the settings store: everything the game remembers between runs. Every
// component that reads or writes progress takes its key from here, so this table is the
// whole schema. Missing int keys read 0, missing float keys 0.0; flags read 1 when set.
//
// Balances change by read-modify-write of the stored value. Use addCapped (or
// addCappedToKey, which does the whole round trip) for every cash change: a sum that
// would leave the int range stops at INT32_MAX (or INT32_MIN) instead of overflowing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cb {

class SettingsStore;

struct StoreKeys {
    // int: number of unlocked levels; levels 1..n can be played.
    static constexpr std::string_view kLevelsUnlocked = "LevelsUnlocked";
    // int: the vehicle shop's cash balance.
    static constexpr std::string_view kPlayerCash = "PlayerCash";
    // int flag: the last shop vehicle is unlocked.
    static constexpr std::string_view kUnlockVehicles = "UnlockVehicles";
    // int: the vehicle the shop shows first.
    static constexpr std::string_view kCurrentVehicle = "currentVehicle";
    // int flag: set each time a level starts.
    static constexpr std::string_view kShouldShowAd = "ShouldShowAd";
    // int flag: set when the main menu starts with exactly 10 levels unlocked.
    static constexpr std::string_view kHasOpenWorldMode = "hasOpenWorldMode";
    // int flag: set by the rate-us operation.
    static constexpr std::string_view kRateUs = "RateUs";
    // int flag, tested for nonzero: the user accepted the consent panel.
    static constexpr std::string_view kUserConsent = "UserConsent";
    // float, 0.0 to 1.0: effects volume and music volume.
    static constexpr std::string_view kSoundVolume = "SoundVolume";
    static constexpr std::string_view kMusicVolume = "MusicVolume";
    // int: the chosen bicycle.
    static constexpr std::string_view kCurrentPlayer = "currentPlayer";
    // int: the bicycle screen's own balance; a different key from kPlayerCash (case).
    static constexpr std::string_view kBikePlayerCash = "playerCash";
    // int flags, tested for nonzero: mute the bicycle screen's sound / music source.
    static constexpr std::string_view kSound = "sound";
    static constexpr std::string_view kMusic = "music";

    // Built keys: prefix followed by the decimal digits of the number.
    static constexpr std::string_view kVehiclePrefix = "Vehicle";
    static constexpr std::string_view kUnlockBikePrefix = "unlockBike";
    static constexpr std::string_view kLevelTimeValuePrefix = "levelTimeValue";

    // int flag: shop vehicle `index` (from 0) is unlocked. "Vehicle0", "Vehicle1", ...
    static std::string vehicle(int index) { return built(kVehiclePrefix, index); }
    // int flag: bicycle `index` (from 0) is unlocked. "unlockBike0", ...
    static std::string unlockBike(int index) { return built(kUnlockBikePrefix, index); }
    // int: best time in whole seconds of level `level` (from 1). "levelTimeValue1", ...
    static std::string levelTimeValue(int level) { return built(kLevelTimeValuePrefix, level); }

    // `prefix` + decimal digits of `number`, no sign, no leading zeros. A negative number
    // names no key: it logs an error and gives the empty key, which the store refuses to
    // write and reads as missing, so no other key is touched.
    static std::string built(std::string_view prefix, int number);
};

// value + amount, stopping at INT32_MAX / INT32_MIN instead of overflowing.
int32_t addCapped(int32_t value, int32_t amount);

// Reads int `key`, adds `amount` with addCapped, writes the result back at once and
// returns it.
int32_t addCappedToKey(SettingsStore& store, std::string_view key, int32_t amount);

}  // namespace cb
