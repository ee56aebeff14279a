/*
 * Compares the player's turn choice with what each marker demands and drives the turn-ahead sign.
 * Entering a marker either accepts the choice or brings up the game-over screen; leaving it
 * schedules a delayed reset of the slider.
 */
#include "vehicle/SimpleTurnController.h"

#include <string>

#include "level/LevelsUIManager.h"
#include "level/ScreenName.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/physics/trigger_volume.h"
#include "platform/ui/slider.h"
#include "vehicle/TurnType.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

CB_REGISTER_COMPONENT(SimpleTurnController, b) {
    using C = SimpleTurnController;
    // invoke finds the delayed reset by this name, so both strings must stay the same. The cast
    // picks the overload without arguments.
    b.op("Reset", static_cast<void (C::*)()>(&C::Reset));
}

void SimpleTurnController::onStart() {
    Reset(true);
}

void SimpleTurnController::onTriggerEnter(TriggerVolume& other) {
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (const auto* marker = other.object().getComponent<TurnType>()) {
        m_turnDirection = marker->m_turnDirection;
        // The choice must already be made on entry: a marker for Left met with none pressed counts
        // as wrong. A match hides the sign but leaves the slider alone until the delayed reset.
        if (m_turnDirection == pressedTurnDirection) {
            Reset(false);
        } else if (ui) {
            ui->LockScreens(ScreenName::GameOverScreen, false);
            ui->SetGameOverText(std::string(vehicle_texts::kForgotToTurn));
        }
    }
    // Tested apart from the marker above, so one object can act as both.
    if (other.object().compareTag(vehicle_texts::kTagSimpleTurn)) {
        const auto* sign = other.object().getComponentInParent<TurnType>();
        if (!sign) {
            logError("SimpleTurnController: \"", other.object().path(),
                     "\" is tagged SimpleTurn but has no TurnType on it or above it");
            return;
        }
        if (ui)
            ui->ShowTurnAheadUI(sign->m_turnDirection == TurnDirection::Left);
    }
}

void SimpleTurnController::onTriggerLeave(TriggerVolume& other) {
    // Each leaving schedules its own reset; a later one never cancels an earlier one.
    if (other.object().getComponent<TurnType>())
        invoke("Reset", kResetDelay);
}

void SimpleTurnController::Reset(bool resetSlider) {
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (resetSlider) {
        if (ui && ui->turnSlider)
            ui->turnSlider->setValue(0);
        m_turnDirection = TurnDirection::none;
    }
    if (ui)
        ui->HideTurnAheadUI();
}

}  // namespace cb
