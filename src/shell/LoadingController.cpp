#include "shell/LoadingController.h"

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/scenes/scene_manager.h"

namespace cb {

CB_REGISTER_COMPONENT(LoadingController, b) {
    b.field("trainTransform", &LoadingController::trainTransform);
}

void LoadingController::onStart() {
    startRoutine(loadNextScene());
}

Routine LoadingController::loadNextScene() {
    SceneManager& scenes = world().scenes();
    async = scenes.loadSceneAsync(scenes.activeSceneBuildIndex() + 1);
    // `async` keeps the operation alive as long as this routine can run. The condition
    // holds a plain pointer: this compiler destroys a co_await temporary twice, which
    // would release a captured shared_ptr once too often.
    const LoadOperation* op = async.get();
    co_await waitUntil([op] { return op->isDone(); });
}

}  // namespace cb
