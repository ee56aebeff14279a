// The vehicle camera: a controller on the main camera's object that puts the camera at a
// target each frame, in the late-update pass (after everything has moved).
//
//   {"type": "VehicleCameraController", "mode": "Fixed", "target": "Bus/Views/Driver",
//    "currentViewIndex": -1, "vehicle": "Bus", "smoothTime": 0.25}
//
// Modes:
// - Fixed: the camera holds its target's world position and rotation exactly.
// - Smooth: the camera eases toward the target's pose, with smoothTime seconds of
//   exponential smoothing (0 or less: exactly, as Fixed).
// - Manual: the controller leaves the camera where it is.
// Without a target (unset or destroyed) the camera stays where it is.
//
// The view cycle (cycleView(), also the registered operation "cycleView") sets the Fixed
// mode, then reads the VehicleViewConfig on `vehicle`:
// - with one that lists view points, the current view index goes one up, wrapping over
//   their number (from -1, the index before the first view, it goes to 0), and that view
//   point becomes the target; an index outside -1..count-1 restarts at 0;
// - with none (or one without view points), the index stays and `vehicle` itself becomes
//   the target.
// When the view configuration is `reversed`, a view point target is taken turned half
// round about the body's centre (see VehicleViewConfig).
// `vehicle` is the object whose view configuration counts; the game hands it over (or the
// scene sets it). The camera moves at the next late update, or at once with snapToTarget().
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"

namespace cb {

class SceneObject;
class VehicleViewConfig;

enum class VehicleCameraMode { Fixed, Smooth, Manual };

class VehicleCameraController : public Component {
  public:
    VehicleCameraMode mode = VehicleCameraMode::Fixed;
    Ref<SceneObject> target;
    // -1 before the first view.
    int currentViewIndex = -1;
    // The vehicle whose view configuration the view cycle reads.
    Ref<SceneObject> vehicle;
    float smoothTime = 0.25f;

    void cycleView();
    // The view configuration on `vehicle`, or nullptr.
    VehicleViewConfig* viewConfig() const;
    // Puts the camera at the target's pose now, whatever the mode (nothing without target).
    void snapToTarget();

    void onLateUpdate() override;

  private:
    // Where the camera is to be: the target's pose, turned for a reversed vehicle.
    bool targetPose(Vec3& position, Quat& rotation) const;
};

}  // namespace cb

CB_ENUM_NAMES(cb::VehicleCameraMode, {"Fixed", cb::VehicleCameraMode::Fixed},
              {"Smooth", cb::VehicleCameraMode::Smooth}, {"Manual", cb::VehicleCameraMode::Manual});
