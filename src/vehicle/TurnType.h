// On a simple-turn marker (and above each "SimpleTurn" indicator zone): the side the
// player must be holding the turn slider to when a follower enters the marker.
#pragma once

#include "platform/core/component.h"
#include "vehicle/TurnDirection.h"

namespace cb {

class TurnType : public Component {
  public:
    TurnDirection m_turnDirection = TurnDirection::none;
};

}  // namespace cb
