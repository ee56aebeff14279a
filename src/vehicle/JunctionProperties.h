// A junction's turn: which joined control point it leads to and which way it turns.
// A plain record; in scene data {"turn_index": 1, "m_turnDirection": "Left"}.
#pragma once

#include <cstdint>

#include "vehicle/TurnDirection.h"

namespace cb {

struct JunctionProperties {
    int32_t turn_index = -1;
    TurnDirection m_turnDirection = TurnDirection::none;
};

}  // namespace cb
