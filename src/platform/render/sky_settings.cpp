/*
 * Registers the sky component's field and, on enabling, passes its material on, replacing the
 * current sky even when none is set.
 */
#include "platform/render/sky_settings.h"

#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/render/render_settings.h"

namespace cb {

CB_REGISTER_COMPONENT(SkySettings, b) {
    b.field("skybox", &SkySettings::skybox);
}

void SkySettings::onEnable() {
    if (RenderSettings* settings = world().services().render)
        settings->setSkybox(skybox);
}

}  // namespace cb
