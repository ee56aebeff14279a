// On a driving task object: when the task becomes active it shows the driving controls
// and hides the door buttons, aims the vehicle camera again at the view point the player
// had before the passenger task moved it, and shows only the junction turns of this leg,
// marking their junctions as turns to take.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class GameController;
class LevelsUIManager;
class VehicleCameraController;

class DrivingTaskController : public Component {
  public:
    // Entries of BusStopManager::Turns (from 0) that this leg passes.
    std::vector<int32_t> turnsActive;
    Ref<GameController> _gameController;
    Ref<LevelsUIManager> m_LevelsUIManager;
    Ref<VehicleCameraController> m_VehicleCameraController;

    void onEnable() override;
};

}  // namespace cb
