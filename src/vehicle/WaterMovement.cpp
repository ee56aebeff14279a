#include "vehicle/WaterMovement.h"

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"

namespace cb {

CB_REGISTER_COMPONENT(WaterMovement, b) {
    b.field("scrollSpeed", &WaterMovement::scrollSpeed);
}

void WaterMovement::onStart() {
    rend = object().getComponent<Renderer>();
}

void WaterMovement::onUpdate() {
    Renderer* r = rend.get();
    if (!r)
        return;
    // The renderer's own copy, so other surfaces sharing the material stay still.
    Material* m = r->material();
    if (!m)
        return;
    const double t = world().clock().time();
    m->textureOffset = Vec2{0, static_cast<float>(t * scrollSpeed)};
}

}  // namespace cb
