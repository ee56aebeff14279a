// The vehicle's stop detector. An "Alert" zone before a stop shows the slow-down
// warning; inside a "Parking" zone the warning goes and, once the vehicle has halted,
// the stop's parking group is switched off and the driving task closes. Leaving a
// parking zone without having halted is game over. Switching the zone off while inside
// raises no leave, so a completed stop never turns into a game over.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class LevelsUIManager;
class TrainInputController;

class TriggerController : public Component {
  public:
    // Found on this object or its parents when the component starts.
    Ref<TrainInputController> m_TrainInputController;
    // LevelsUIManager::instance, taken when the component starts.
    Ref<LevelsUIManager> m_levelsUIManager;

    void onStart() override;
    void onTriggerEnter(TriggerVolume& other) override;
    void onTriggerStay(TriggerVolume& other) override;
    void onTriggerLeave(TriggerVolume& other) override;
};

}  // namespace cb
