// On a passenger task object: while the task is active the open-doors button shows, the
// driving controls are hidden (so the vehicle stands still), the camera looks from the
// vehicle's platform view and the riding passenger groups are switched on. Ending the
// task switches every riding group off.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class GameController;
class LevelsUIManager;

class PickingTaskController : public Component {
  public:
    Ref<GameController> _gameController;
    Ref<LevelsUIManager> m_LevelsUIManager;

    void onEnable() override;
    void onDisable() override;

    // Switches every riding group of the vehicle (inactive ones included) on or off.
    void LockPassengers(bool shouldEnable);
};

}  // namespace cb
