/*
 * Rotates its object by a speed in degrees per second, scaled by the frame's time.
 */
#include "demo/spinner.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb::demo {

CB_REGISTER_COMPONENT(Spinner, b) {
    b.field("degreesPerSecond", &Spinner::degreesPerSecond);
    b.op("Reverse", &Spinner::Reverse);
}

void Spinner::onUpdate() {
    const float step = degreesPerSecond * static_cast<float>(world().clock().deltaTime());
    Vec3 e = transform().localEulerAngles();
    e.y += step;
    transform().setLocalEulerAngles(e);
    // The absolute step keeps the count growing after Reverse.
    turned_ += std::fabs(step);
    if (turned_ >= 360) {
        // Subtracting keeps the remainder: 365 becomes 5, not 0.
        turned_ -= 360;
        logInfo(object().name(), " turned once");
    }
}

}  // namespace cb::demo
