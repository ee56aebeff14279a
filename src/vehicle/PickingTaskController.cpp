/*
 * Sets the scene for passengers getting on and off while its task object is enabled: door button,
 * hidden controls, fixed camera and riding groups. Disabling takes back only the riding groups;
 * the buttons, controls and camera stay as they were set.
 */
#include "vehicle/PickingTaskController.h"

#include <vector>

#include "level/LevelsUIManager.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "vehicle/PassengersController.h"
#include "vehicle/TaskSetup.h"
#include "vehicle/TrainInputController.h"

namespace cb {

CB_REGISTER_COMPONENT(PickingTaskController, b) {
    b.op("LockPassengers", &PickingTaskController::LockPassengers);
}

// Both managers are stored first, because LockPassengers, also when called from onDisable, reaches
// the vehicle through the stored game. Without a game nothing is changed.
void PickingTaskController::onEnable() {
    _gameController = GameController::instance;
    m_LevelsUIManager = LevelsUIManager::instance;
    GameController* game = _gameController.get();
    if (!game)
        return;

    if (LevelsUIManager* ui = m_LevelsUIManager.get()) {
        task_setup::setActive(ui->OpenDoorButton, true, "OpenDoorButton");
        task_setup::setActive(ui->CloseDoorButton, false, "CloseDoorButton");
        // Hidden controls leave the vehicle standing.
        task_setup::setActive(ui->PlayerUI, false, "PlayerUI");
    } else {
        logError("PickingTaskController: no LevelsUIManager to show the door button");
    }

    PlayerController* player = game->m_playerController.get();
    TrainInputController* train =
        player ? player->object().getComponent<TrainInputController>() : nullptr;
    // The camera becomes fixed even when the vehicle has no TrainInputController; its target is
    // then left as it was.
    if (VehicleCameraController* camera = task_setup::vehicleCamera(world(), *game)) {
        camera->mode = VehicleCameraMode::Fixed;
        if (train)
            camera->target = train->platformFPView;
        else
            logError("PickingTaskController: no TrainInputController for the platform view");
    }

    // Switching a group on runs its onEnable, which clears its counts and lines its passengers up,
    // ready for MoveOutOfBus.
    LockPassengers(true);
}

void PickingTaskController::onDisable() {
    LockPassengers(false);
}

void PickingTaskController::LockPassengers(bool shouldEnable) {
    GameController* game = _gameController.get();
    PlayerController* player = game ? game->m_playerController.get() : nullptr;
    if (!player)
        return;
    std::vector<PassengersController*> groups;
    // Inactive groups must be included: those switched off at the end of an earlier task could
    // otherwise not be found to be switched on again.
    player->object().getComponentsInChildren(groups, true);
    for (PassengersController* group : groups)
        group->object().setActive(shouldEnable);
}

}  // namespace cb
