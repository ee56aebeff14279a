/*
 * Turns an indicator a little further on each update, falling back to the component's own object
 * when none is set.
 */
#include "shell/LoadingWheel.h"

#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

CB_REGISTER_COMPONENT(LoadingWheel, b) {
    b.field("loadingWheel", &LoadingWheel::loadingWheel);
    b.field("speed", &LoadingWheel::speed);
}

void LoadingWheel::onUpdate() {
    if (!loadingWheel)
        loadingWheel = &object();
    Transform& t = loadingWheel->transform();
    // Multiplying on the right makes the turn local. At -2 degrees a full circle takes 180
    // updates.
    t.setLocalRotation(t.localRotation() * Quat::axisAngle({0, 0, 1}, speed));
}

}  // namespace cb
