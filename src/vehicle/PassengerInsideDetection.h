// On each boarding passenger figure: when its volume reaches the vehicle's
// "InsideTrigger", the passenger is counted in by its group and its slot disappears.
#pragma once

#include "platform/core/component.h"

namespace cb {

class PassengerInsideDetection : public Component {
  public:
    void onTriggerEnter(TriggerVolume& other) override;
};

}  // namespace cb
