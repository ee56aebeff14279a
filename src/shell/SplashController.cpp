/*
 * Schedules one delayed call when the scene starts; when it fires, the scene controller is looked
 * up at that moment and asked for the next scene.
 */
#include "shell/SplashController.h"

#include "platform/core/log.h"
#include "platform/core/type_registry.h"
#include "shell/SceneController.h"

namespace cb {

CB_REGISTER_COMPONENT(SplashController, b) {
    b.op("gotoNextScene", &SplashController::gotoNextScene);
}

void SplashController::onStart() {
    // The text is the name under which the op is registered above, so the two must stay equal.
    invoke("gotoNextScene", kDelaySeconds);
}

void SplashController::gotoNextScene() {
    SceneController* scenes = SceneController::instance.get();
    if (!scenes) {
        logError("SplashController: no SceneController to move on with");
        return;
    }
    scenes->NextScene();
}

}  // namespace cb
