/*
 * Drives two panels through LockObjects, which turns one child on and its siblings off. On start
 * the level number picks the child of the objective panel and the loading panel is hidden;
 * confirming picks a child of the loading panel at random.
 */
#include "level/ObjectiveManager.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "shell/SceneController.h"

namespace cb {

CB_REGISTER_COMPONENT(ObjectiveManager, b) {
    b.field("LoadingScreenUI", &ObjectiveManager::LoadingScreenUI);
    b.field("ObjectiveUI", &ObjectiveManager::ObjectiveUI);
    b.op("ok", &ObjectiveManager::ok);
}

void ObjectiveManager::onStart() {
    if (ObjectiveUI && SceneController::instance) {
        LockObjects(*ObjectiveUI, SceneController::instance->currentLevel);
    } else {
        logError("ObjectiveManager: needs ObjectiveUI and a SceneController");
    }
    if (LoadingScreenUI)
        LoadingScreenUI->setActive(false);
}

void ObjectiveManager::LockObjects(SceneObject& objectUI, int32_t levelNo) {
    objectUI.setActive(true);
    const auto& children = objectUI.children();
    for (size_t i = 0; i < children.size(); ++i) {
        // Widened to 64 bits so that levelNo - 1 cannot overflow. A number outside
        // 1..children.size() matches no child, which leaves the panel on with its children off.
        children[i]->setActive(static_cast<int64_t>(i) == static_cast<int64_t>(levelNo) - 1);
    }
}

void ObjectiveManager::ok() {
    if (!LoadingScreenUI) {
        logError("ObjectiveManager: no LoadingScreenUI to show");
        return;
    }
    const auto count = static_cast<int32_t>(LoadingScreenUI->childCount());
    // From 1 to count, both included.
    const int32_t pick = world().random().range(1, count + 1);
    LockObjects(*LoadingScreenUI, pick);
}

}  // namespace cb
