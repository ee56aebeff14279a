// On a stop's parking group: the driving sense the group currently faces, +1 or -1. The
// route placement turns the group about and updates it when a leg runs the other way.
#pragma once

#include "platform/core/component.h"

namespace cb {

class ParkingParentDetection : public Component {
  public:
    float direction = 1;
};

}  // namespace cb
