// The level screens. Each entry of the screen table names one of them.
#pragma once

#include <cstdint>

#include "platform/core/field_codec.h"

namespace cb {

enum class ScreenName : int32_t {
    PauseScreen = 0,
    LevelCompleteScreen = 1,
    LastLevelCompleteScreen = 2,
    RateUsScreen = 3,
    TimesUpScreen = 4,
    GameOverScreen = 5,
    TimeRewardedVideoScreen = 6,
    BulletRewardedVideoScreen = 7,
    VideoNotAvailableScreen = 8,
    // Names no screen: showing it hides every screen.
    none = 9,
};

}  // namespace cb

CB_ENUM_NAMES(cb::ScreenName, {"PauseScreen", cb::ScreenName::PauseScreen},
              {"LevelCompleteScreen", cb::ScreenName::LevelCompleteScreen},
              {"LastLevelCompleteScreen", cb::ScreenName::LastLevelCompleteScreen},
              {"RateUsScreen", cb::ScreenName::RateUsScreen},
              {"TimesUpScreen", cb::ScreenName::TimesUpScreen},
              {"GameOverScreen", cb::ScreenName::GameOverScreen},
              {"TimeRewardedVideoScreen", cb::ScreenName::TimeRewardedVideoScreen},
              {"BulletRewardedVideoScreen", cb::ScreenName::BulletRewardedVideoScreen},
              {"VideoNotAvailableScreen", cb::ScreenName::VideoNotAvailableScreen},
              {"none", cb::ScreenName::none})
