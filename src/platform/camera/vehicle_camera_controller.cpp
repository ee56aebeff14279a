/*
 * Poses an object from a target and steps that target through a vehicle's view points. cycleView()
 * sets only the mode, index and target; the transform is written by snapToTarget() or
 * onLateUpdate(), which both take the pose from targetPose(). The references are resolved again on
 * each use, so a target that is gone leaves the transform as it was.
 */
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
    // With 3 view points the index runs -1, 0, 1, 2, and then (2 + 1) % 3 brings it back to 0.
    currentViewIndex = (currentViewIndex + 1) % count;
    // An empty entry is still assigned: the index has moved on, so the next call goes past it, and
    // until then targetPose() finds nothing to follow.
    target = config->viewPoints[static_cast<size_t>(currentViewIndex)];
    if (!target)
        logError("VehicleCameraController on \"", object().path(), "\": view point ",
                 currentViewIndex, " of \"", config->object().path(), "\" names no object");
}

bool VehicleCameraController::targetPose(Vec3& position, Quat& rotation) const {
    SceneObject* t = target.get();
    if (!t)
        return false;
    position = t->transform().position();
    rotation = t->transform().rotation();
    const VehicleViewConfig* config = viewConfig();
    if (!config || !config->reversed)
        return true;
    bool isView = false;
    // Only a target listed as a view point is turned; the vehicle itself, or an unrelated object,
    // keeps its own pose.
    for (const auto& v : config->viewPoints)
        isView = isView || v.get() == t;
    Vec3 centre = Vec3::zero();
    int parts = 0;
    for (const auto& part : config->bodyParts) {
        if (const SceneObject* p = part.get()) {
            centre += p->transform().position();
            ++parts;
        }
    }
    // The parts check also keeps the division below from dividing by zero.
    if (!isView || parts == 0)
        return true;
    // Half round about the vertical through the body's centre.
    centre = centre / static_cast<float>(parts);
    const Quat half = Quat::axisAngle(Vec3::up(), 180);
    // Only the horizontal offset flips: a view 4 units to one side of the centre ends 4 units to
    // the other, at the same height.
    position = centre + half.rotate(position - centre);
    rotation = half * rotation;
    return true;
}

void VehicleCameraController::snapToTarget() {
    Vec3 p;
    Quat q;
    if (!targetPose(p, q))
        return;
    Transform& tf = transform();
    tf.setPosition(p);
    tf.setRotation(q);
}

void VehicleCameraController::onLateUpdate() {
    SceneObject* t = target.get();
    if (!t || mode == VehicleCameraMode::Manual)
        return;
    const float dt = world().clock().deltaTime();
    // NaN fails the <= 0 comparison, so isfinite() is what keeps it out of the division by
    // smoothTime.
    if (mode == VehicleCameraMode::Fixed || smoothTime <= 0 || !std::isfinite(smoothTime)) {
        snapToTarget();
        return;
    }
    if (dt <= 0)
        return;
    // The share of the remaining distance covered this frame: 0.02 s at smoothTime 0.25 gives 1 -
    // exp(-0.08), about 0.077. Two half-length frames leave the same remainder as one full frame.
    const float k = 1.0f - std::exp(-dt / smoothTime);
    Vec3 p;
    Quat q;
    // The result can be ignored because the target was found non-null above.
    targetPose(p, q);
    Transform& tf = transform();
    tf.setPosition(lerp(tf.position(), p, k));
    tf.setRotation(slerp(tf.rotation(), q, k));
}

}  // namespace cb
