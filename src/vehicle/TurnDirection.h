// The player's turn choice, read from the HUD's turn slider, and what a turn marker
// requires. Stored as a 32-bit integer in scene data ("Left", "Right", "none" or 0..2).
#pragma once

#include <cstdint>

#include "platform/core/field_codec.h"

namespace cb {

enum class TurnDirection : int32_t {
    Left = 0,   // slider below 0
    Right = 1,  // slider above 0
    none = 2,   // slider exactly 0
};

}  // namespace cb

CB_ENUM_NAMES(cb::TurnDirection, {"Left", cb::TurnDirection::Left},
              {"Right", cb::TurnDirection::Right}, {"none", cb::TurnDirection::none});
