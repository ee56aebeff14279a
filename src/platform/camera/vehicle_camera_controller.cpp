#include "platform/camera/vehicle_camera_controller.h"

#include <cmath>

#include "platform/camera/vehicle_view_config.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"

namespace cb {

CB_REGISTER_COMPONENT(VehicleCameraController, b) {
    b.field("mode", &VehicleCameraController::mode);
    b.field("target", &VehicleCameraController::target);
    b.field("currentViewIndex", &VehicleCameraController::currentViewIndex);
    b.field("vehicle", &VehicleCameraController::vehicle);
    b.field("smoothTime", &VehicleCameraController::smoothTime);
    b.op("cycleView", &VehicleCameraController::cycleView);
    b.op("snapToTarget", &VehicleCameraController::snapToTarget);
}

VehicleViewConfig* VehicleCameraController::viewConfig() const {
    SceneObject* v = vehicle.get();
    return v ? v->getComponent<VehicleViewConfig>() : nullptr;
}

void VehicleCameraController::cycleView() {
    mode = VehicleCameraMode::Fixed;
    const VehicleViewConfig* config = viewConfig();
    const int count = config ? static_cast<int>(config->viewPoints.size()) : 0;
    if (count == 0) {
        target = vehicle;
        return;
    }
    // An index left outside the list (scene data, a caller) restarts the cycle.
    if (currentViewIndex < -1 || currentViewIndex >= count)
        currentViewIndex = -1;
    currentViewIndex = (currentViewIndex + 1) % count;
    target = config->viewPoints[static_cast<size_t>(currentViewIndex)];
    if (!target)
        logError("VehicleCameraController on \"", object().path(), "\": view point ",
                 currentViewIndex, " of \"", config->object().path(), "\" names no object");
}

void VehicleCameraController::snapToTarget() {
    SceneObject* t = target.get();
    if (!t)
        return;
    Transform& tf = transform();
    tf.setPosition(t->transform().position());
    tf.setRotation(t->transform().rotation());
}

void VehicleCameraController::onLateUpdate() {
    SceneObject* t = target.get();
    if (!t || mode == VehicleCameraMode::Manual)
        return;
    const float dt = world().clock().deltaTime();
    if (mode == VehicleCameraMode::Fixed || smoothTime <= 0 || !std::isfinite(smoothTime)) {
        snapToTarget();
        return;
    }
    if (dt <= 0)
        return;
    const float k = 1.0f - std::exp(-dt / smoothTime);
    Transform& tf = transform();
    tf.setPosition(lerp(tf.position(), t->transform().position(), k));
    tf.setRotation(slerp(tf.rotation(), t->transform().rotation(), k));
}

}  // namespace cb
