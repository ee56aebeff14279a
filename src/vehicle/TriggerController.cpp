/*
 * Sorts the trigger contacts of the vehicle by the tag of the volume it meets and ignores other
 * tags. The halt itself is not detected here: onTriggerStay() polls hasTrainStopped, which
 * TrainInputController sets in its speed step. A stop ends in one of two ways, ChangeTask() from
 * the stay or the game-over screen from the leave.
 */
#include "vehicle/TriggerController.h"

#include <string>

#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "level/ScreenName.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/physics/trigger_volume.h"
#include "progress/GameController.h"
#include "vehicle/TrainInputController.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

CB_REGISTER_COMPONENT(TriggerController, b) {}

namespace {

void hideSlowDown(LevelsUIManager* ui) {
    if (ui && ui->SlowDownUI)
        ui->SlowDownUI->setActive(false);
}

}  // namespace

void TriggerController::onStart() {
    m_TrainInputController = object().getComponentInParent<TrainInputController>();
    m_levelsUIManager = LevelsUIManager::instance;
    if (!m_TrainInputController)
        logError("TriggerController on \"", object().path(),
                 "\": no TrainInputController on it or above it; stops never complete");
}

void TriggerController::onTriggerEnter(TriggerVolume& other) {
    if (!other.object().compareTag(vehicle_texts::kTagAlert))
        return;
    if (LevelsUIManager* ui = m_levelsUIManager.get(); ui && ui->SlowDownUI)
        ui->SlowDownUI->setActive(true);
}

void TriggerController::onTriggerStay(TriggerVolume& other) {
    if (!other.object().compareTag(vehicle_texts::kTagParking))
        return;
    hideSlowDown(m_levelsUIManager.get());
    // While the vehicle still rolls, or when onStart() found no controller, the zone stays on and
    // the next stay contact tests again.
    const TrainInputController* train = m_TrainInputController.get();
    if (!train || !train->hasTrainStopped)
        return;
    // Switching the parking group off drops the contact without a leave, so the stop
    // completes once and is not mistaken for driving through.
    SceneObject* group = other.object().parent();
    (group ? *group : other.object()).setActive(false);
    // The parking group is already off at this point, so a missing level controller is logged once
    // and the stop is not tried again.
    GameController* game = GameController::instance.get();
    if (!game || !game->m_levelController) {
        logError("TriggerController: no level controller; the stop cannot close the task");
        return;
    }
    game->m_levelController->ChangeTask();
}

// Does not look at hasTrainStopped: a completed stop has switched its zone off, so a leave that
// arrives here means the stop was missed.
void TriggerController::onTriggerLeave(TriggerVolume& other) {
    if (!other.object().compareTag(vehicle_texts::kTagParking))
        return;
    LevelsUIManager* ui = m_levelsUIManager.get();
    hideSlowDown(ui);
    if (!ui)
        return;
    ui->LockScreens(ScreenName::GameOverScreen, false);
    ui->SetGameOverText(std::string(vehicle_texts::kNotStoppedAtPlatform));
}

}  // namespace cb
