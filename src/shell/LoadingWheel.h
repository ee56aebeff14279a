// Spins an indicator while the loading scene loads: a fixed step per frame about the
// object's own z axis, deliberately not scaled by the frame's duration.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class LoadingWheel : public Component {
  public:
    // The object to turn; empty means this component's own object.
    Ref<SceneObject> loadingWheel;
    float speed = -2.0f;  // degrees per frame

    void onUpdate() override;
};

}  // namespace cb
