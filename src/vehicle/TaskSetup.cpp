/*
 * Helpers shared by the task components: switching a screen object, finding the vehicle camera and
 * finding a level's stops from its place in the scene. Missing objects give an error or a null
 * result, which callers have to handle.
 */
#include "vehicle/TaskSetup.h"

#include <cstdint>

#include "level/LevelsController.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "progress/GameController.h"
#include "vehicle/BusStopManager.h"

namespace cb::task_setup {

void setActive(const Ref<SceneObject>& object, bool active, std::string_view field) {
    if (SceneObject* o = object.get())
        o->setActive(active);
    else
        logError("LevelsUIManager holds no ", field);
}

// The main camera's controller wins; the one stored in the game is used only if that is missing.
VehicleCameraController* vehicleCamera(World& world, const GameController& game) {
    if (Camera* main = Camera::main(world)) {
        if (auto* camera = main->object().getComponent<VehicleCameraController>())
            return camera;
    }
    if (VehicleCameraController* camera = game.m_VehicleCameraController.get())
        return camera;
    logError("no vehicle camera on the main camera");
    return nullptr;
}

// Climbs from the task to its level and on to the levels' parent, using no running game instance,
// so checks can call it.
const BusStopManager* stopsOfLevel(const SceneObject& task) {
    const SceneObject* level = task.parent();
    const SceneObject* levels = level ? level->parent() : nullptr;
    const auto* controller = levels ? levels->getComponent<LevelsController>() : nullptr;
    const auto* game = levels ? levels->getComponentInParent<GameController>(true) : nullptr;
    if (!controller || !game)
        return nullptr;
    const size_t levelIndex = level->siblingIndex();
    if (levelIndex >= controller->EnvNoForEachLevel.size())
        return nullptr;
    const int64_t env = controller->EnvNoForEachLevel[levelIndex];
    // Environments count from 1: a level with value 1 uses GameEnvironments[0]. Zero is refused
    // here, before the subtraction.
    if (env < 1 || env > static_cast<int64_t>(game->GameEnvironments.size()))
        return nullptr;
    const SceneObject* root = game->GameEnvironments[static_cast<size_t>(env - 1)].get();
    return root ? root->getComponent<BusStopManager>() : nullptr;
}

}  // namespace cb::task_setup
