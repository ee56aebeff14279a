/*
 * Prepares the scene whenever a driving task is enabled: first the controls, then the camera, then
 * the junction turns. Without a game controller nothing past the two references is done, while a
 * missing LevelsUIManager or camera skips just its own part. The turn part hides all groups, then
 * shows the group of each listed turn and sets shouldTurn on the junction above it.
 * JunctionController copies that flag when its follower enters the junction trigger, so it has to
 * be set before the vehicle gets there.
 */
#include "vehicle/DrivingTaskController.h"

#include <cstdint>
#include <string>
#include <vector>

#include "level/LevelsUIManager.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/render/camera.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/JunctionType.h"
#include "vehicle/TaskSetup.h"

namespace cb {

namespace {

// The negative test comes first because a cast to size_t would make such a number huge. Where no
// BusStopManager is found, the upper bound goes unchecked. With four turns, 3 passes and 4 is
// reported.
void checkTurns(const DrivingTaskController& d, std::vector<std::string>& problems) {
    const BusStopManager* stops = task_setup::stopsOfLevel(d.object());
    for (size_t i = 0; i < d.turnsActive.size(); ++i) {
        const int32_t turn = d.turnsActive[i];
        if (turn < 0) {
            problems.push_back(cat("turnsActive[", i, "] is ", turn, "; turns count from 0"));
        } else if (stops && static_cast<size_t>(turn) >= stops->Turns.size()) {
            problems.push_back(cat("turnsActive[", i, "] is ", turn, ", but \"",
                                   stops->object().path(), "\" has ", stops->Turns.size(),
                                   " turns"));
        }
    }
}

}  // namespace

CB_REGISTER_COMPONENT(DrivingTaskController, b) {
    b.field("turnsActive", &DrivingTaskController::turnsActive);
    b.check(&checkTurns);
}

void DrivingTaskController::onEnable() {
    _gameController = GameController::instance;
    m_LevelsUIManager = LevelsUIManager::instance;
    GameController* game = _gameController.get();
    if (!game)
        return;

    if (LevelsUIManager* ui = m_LevelsUIManager.get()) {
        task_setup::setActive(ui->OpenDoorButton, false, "OpenDoorButton");
        task_setup::setActive(ui->CloseDoorButton, false, "CloseDoorButton");
        task_setup::setActive(ui->PlayerUI, true, "PlayerUI");
    } else {
        logError("DrivingTaskController: no LevelsUIManager to show the driving controls");
    }

    // Back to the view the player had before the passenger task moved the camera: one
    // step back, then the cycle's step forward.
    m_VehicleCameraController = task_setup::vehicleCamera(world(), *game);
    if (VehicleCameraController* camera = m_VehicleCameraController.get()) {
        // The views are those of the vehicle the player drives.
        PlayerController* player = game->m_playerController.get();
        camera->vehicle = player ? player->m_player : Ref<SceneObject>();
        // At view 2 the index drops to 1 and the step forward lands on 2 again. View 0 passes
        // through -1; an index that is already negative is not lowered further.
        if (camera->currentViewIndex >= 0)
            camera->currentViewIndex -= 1;
        camera->cycleView();
    }

    SceneObject* environment = game->currentEnvironment();
    BusStopManager* stops = environment ? environment->getComponent<BusStopManager>() : nullptr;
    if (!stops) {
        logError("DrivingTaskController: the environment has no BusStopManager");
        return;
    }
    // Has to run before the loop: afterwards it would hide the groups this leg has just shown.
    stops->LockTurns(-1, true);
    for (int32_t turn : turnsActive) {
        // Passing false leaves the other groups alone, so turns shown by earlier passes stay
        // visible.
        stops->LockTurns(turn, false);
        // getTurn counts from 1.
        SceneObject* entry = turn < INT32_MAX ? stops->getTurn(turn + 1) : nullptr;
        // getTurn has already logged why there is no entry. INT32_MAX gets here without that call,
        // because turn + 1 would overflow.
        if (!entry)
            continue;
        if (auto* junction = entry->getComponentInParent<JunctionType>(true))
            junction->shouldTurn = true;
        else
            logError("DrivingTaskController: turn ", turn, " (\"", entry->path(),
                     "\") has no JunctionType");
    }
}

}  // namespace cb
