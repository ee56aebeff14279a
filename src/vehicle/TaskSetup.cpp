#include "vehicle/TaskSetup.h"

#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "progress/GameController.h"

namespace cb::task_setup {

void setActive(const Ref<SceneObject>& object, bool active, std::string_view field) {
    if (SceneObject* o = object.get())
        o->setActive(active);
    else
        logError("LevelsUIManager holds no ", field);
}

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

}  // namespace cb::task_setup
