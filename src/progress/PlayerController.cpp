/*
 * Copies one entry of TrainTextures into the shared body material at start, and leaves the
 * material untouched if the scene controller, the material or the entry is missing.
 */
#include "progress/PlayerController.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "shell/SceneController.h"

namespace cb {

CB_REGISTER_COMPONENT(PlayerController, b) {
    b.field("m_player", &PlayerController::m_player);
    b.field("TrainMaterial", &PlayerController::TrainMaterial);
    b.field("TrainTextures", &PlayerController::TrainTextures);
}

void PlayerController::onStart() {
    SceneController* scenes = SceneController::instance.get();
    if (!scenes) {
        logError("PlayerController: no SceneController, so no chosen vehicle; texture kept");
        return;
    }
    if (!TrainMaterial) {
        logError("PlayerController: no TrainMaterial; texture kept");
        return;
    }
    const int vehicle = scenes->vehicleNumber;
    // The negative test comes before the cast, which would turn -1 into a huge index. With 4
    // textures, vehicles 0 to 3 pass.
    if (vehicle < 0 || static_cast<size_t>(vehicle) >= TrainTextures.size()) {
        logError("PlayerController: no TrainTextures entry for vehicle ", vehicle,
                 "; texture kept");
        return;
    }
    // Needs vehicleNumber to be set before this component starts; a later change is not picked up
    // here.
    TrainMaterial->mainTexture = TrainTextures[static_cast<size_t>(vehicle)];
}

}  // namespace cb
