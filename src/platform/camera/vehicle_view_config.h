// A vehicle's views and visible parts, read by the vehicle camera and the route set-up:
//
//   {"type": "VehicleViewConfig", "viewPoints": ["Views/Driver", "Views/Rear"],
//    "bodyParts": ["Body/Front", "Body/Back"]}
//
// viewPoints: the objects the camera's view cycle steps through, in order.
// bodyParts: the vehicle's visible parts, one per spline follower, in follower order.
// reversed: set by the game while the vehicle drives against its followers' forward
// (its body turned about): the camera then takes each view point turned half round
// about the vertical through the body's centre, so that the views face the way the
// vehicle travels.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class VehicleViewConfig : public Component {
  public:
    // Out of line, so that every user of the class links the file that registers it.
    ~VehicleViewConfig() override;

    std::vector<Ref<SceneObject>> viewPoints;
    std::vector<Ref<SceneObject>> bodyParts;
    bool reversed = false;
};

}  // namespace cb
