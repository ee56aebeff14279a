#include "platform/physics/trigger_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics_system.h"

// Only this file reads the field, so the names live here.
CB_ENUM_NAMES(TriggerShape, {"box", TriggerShape::Box}, {"sphere", TriggerShape::Sphere})

namespace cb {

CB_REGISTER_COMPONENT(TriggerVolume, t) {
    t.field("shape", &TriggerVolume::shape);
    t.field("center", &TriggerVolume::center);
    t.field("size", &TriggerVolume::size);
    t.field("radius", &TriggerVolume::radius);
    t.field("moving", &TriggerVolume::moving);
}

TriggerVolume::~TriggerVolume() {
    // The world disables every component before deleting it, so this is a safety net.
    if (system_)
        system_->remove(*this, false);
}

Shape TriggerVolume::worldShape() const {
    if (shape == TriggerShape::Sphere)
        return worldSphere();
    const Transform& t = object().transform();
    const Vec3 at = t.transformPoint(center);
    // Scale along the object's own axes, ignoring the shear that a turned child of a
    // non-uniformly scaled parent would have.
    const Vec3 lossy = t.lossyScale();
    const Vec3 scale{std::fabs(lossy.x), std::fabs(lossy.y), std::fabs(lossy.z)};
    return Obb{at, t.rotation(), mul(size, scale) * 0.5f};
}

void TriggerVolume::refresh() {
    if (system_ && !registeredMoving_)
        system_->markDirty(*this);
}

void TriggerVolume::onEnable() {
    PhysicsSystem* system = world().services().physics;
    if (!system) {
        logError("trigger volume on \"", object().path(),
                 "\": this world has no physics system; the volume raises no contacts");
        return;
    }
    system->add(*this);
}

void TriggerVolume::onDisable() {
    if (system_)
        system_->remove(*this, true);
}

}  // namespace cb
