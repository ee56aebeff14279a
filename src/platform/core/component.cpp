/*
 * Forwards a component's requests to its world, which does the actual activation, routine and
 * delayed-call work. The accessors go through object_ unchecked, so they need a component already
 * attached to an object.
 */
#include "platform/core/component.h"

#include "platform/core/log.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

Transform& Component::transform() const {
    return object_->transform();
}
World& Component::world() const {
    return object_->world();
}

std::string_view Component::typeName() const {
    return type_ ? std::string_view(type_->name()) : "?";
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    // The flag changes before the world is told, so code that runs from these calls already reads
    // the new state.
    enabled_ = enabled;
    if (enabled) {
        world().activateComponent(*this);
    } else {
        world().deactivateComponent(*this);
    }
}

RoutineId Component::startRoutine(Routine routine) {
    return world().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
    world().stopRoutine(*this, id);
}
void Component::stopAllRoutines() {
    world().stopRoutines(*this);
}

void Component::invoke(std::string_view op, double seconds) {
    // The operation is resolved when the call is scheduled, so a wrong name is logged here and not
    // when the delay ends. An unregistered class has no type and so no operations.
    const OpInfo* info = type_ ? type_->op(op) : nullptr;
    if (!info) {
        logError("invoke: ", typeName(), " on \"", object_->path(), "\" has no operation \"", op,
                 "\"");
        return;
    }
    if (info->arg != ValueKind::None) {
        logError("invoke: operation \"", op, "\" of ", typeName(),
                 " takes an argument; delayed calls pass none");
        return;
    }
    world().invoke(*this, *info, seconds);
}

void Component::cancelInvoke(std::string_view op) {
    world().cancelInvoke(*this, op);
}
void Component::cancelInvoke() {
    // An empty name stands for every operation.
    world().cancelInvoke(*this, {});
}
bool Component::isInvoking(std::string_view op) const {
    return world().isInvoking(*this, op);
}

}  // namespace cb
