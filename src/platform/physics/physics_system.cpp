#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/physics/trigger_volume.h"

namespace cb {
namespace {

void logInvalidShape(const TriggerVolume& volume) {
    logError("trigger volume on \"", volume.object().path(),
             "\": its world shape is not valid (a size that is negative or not finite, a "
             "position beyond ",
             kMaxShapeCoordinate, ", or a degenerate rotation)");
}

}  // namespace

PhysicsSystem::PhysicsSystem(World& world, float cellSize) : world_(world), space_(cellSize) {
    world_.addSystem(*this);
    world_.services().physics = this;
}

PhysicsSystem::~PhysicsSystem() {
    for (size_t i = 0; i < owners_.size(); ++i) {
        TriggerVolume* v = owners_[i].volume;
        if (v && v->system_ == this)
            remove(*v, true);
    }
    world_.removeSystem(*this);
    if (world_.services().physics == this)
        world_.services().physics = nullptr;
}

void PhysicsSystem::add(TriggerVolume& volume) {
    if (volume.system_)
        return;
    const Shape shape = volume.worldShape();
    if (!isValid(shape)) {
        logInvalidShape(volume);
        return;
    }
    const Motion motion = volume.moving ? Motion::Moving : Motion::Static;
    // The event's `user` numbers name the volumes, so that delivery need not look them up.
    const VolumeHandle handle =
        space_.add(shape, motion, nextSortKey_++, reinterpret_cast<uintptr_t>(&volume));
    if (!space_.alive(handle))
        return;  // the space has said why
    if (owners_.size() <= handle.index) {
        owners_.resize(size_t{handle.index} + 1);
        marks_.resize(owners_.size());
        receivers_.resize(owners_.size());
    }
    owners_[handle.index] = {&volume, &volume.object()};
    marks_[handle.index] = 0;
    readReceiver(handle.index);
    volume.system_ = this;
    volume.handle_ = handle;
    readHandlers(volume);
    markSharedObject(volume);
    volume.registeredMoving_ = volume.moving;
    volume.poseDirty_ = false;
    volume.reportedInvalid_ = false;
    if (volume.registeredMoving_) {
        volume.movingIndex_ = static_cast<uint32_t>(moving_.size());
        volume.nearRoot_ = nullptr;
        volume.placed(0, {}, 0);
        moving_.push_back(&volume);
    } else {
        world_.addPoseWatcher(volume.object(), +1);
        // Fields set right after adding the component count from the first step on; a
        // town's zones mostly keep theirs, and the step then checks only the fields.
        markDirty(volume);
        volume.fieldsCheckOnly_ = true;
        volume.joinedShape_ = volume.shape;
        volume.joinedCenter_ = volume.center;
        volume.joinedSize_ = volume.size;
        volume.joinedRadius_ = volume.radius;
    }
}

void PhysicsSystem::remove(TriggerVolume& volume, bool objectAlive) {
    if (volume.system_ != this)
        return;
    space_.remove(volume.handle_);
    if (objectAlive && (marks_[volume.handle_.index] & kSharedObject))
        unmarkSharedObject(volume);
    owners_[volume.handle_.index] = {};
    marks_[volume.handle_.index] = 0;
    receivers_[volume.handle_.index] = nullptr;
    ++removals_;
    if (volume.registeredMoving_) {
        TriggerVolume* const last = moving_.back();
        moving_[volume.movingIndex_] = last;
        last->movingIndex_ = volume.movingIndex_;
        moving_.pop_back();
        volume.nearRoot_ = nullptr;
    } else if (objectAlive) {
        world_.addPoseWatcher(volume.object(), -1);
    }
    volume.system_ = nullptr;
    volume.handle_ = {};
    volume.poseDirty_ = false;  // a queued entry in dirty_ is skipped
}

void PhysicsSystem::markDirty(TriggerVolume& volume) {
    volume.fieldsCheckOnly_ = false;
    if (volume.poseDirty_)
        return;
    volume.poseDirty_ = true;
    dirty_.emplace_back(&volume);
}

void PhysicsSystem::poseChanged(SceneObject& object) {
    // Only active objects can carry registered volumes.
    if (!object.activeInHierarchy())
        return;
    for (const auto& c : object.components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v && v->system_ == this && !v->registeredMoving_)
            markDirty(*v);
    }
    for (const auto& child : object.children())
        poseChanged(*child);
}

void PhysicsSystem::readHandlers(TriggerVolume& volume) {
    uint32_t mask = 0;
    for (const auto& c : volume.object().components())
        mask |= c->callbacks() & Component::kTrigger;
    uint8_t& marks = marks_[volume.handle_.index];
    marks = static_cast<uint8_t>((marks & kSharedObject) | mask);
    space_.setWantsStay(volume.handle_, (mask & Component::kTriggerStay) != 0);
}

void PhysicsSystem::markSharedObject(TriggerVolume& volume) {
    for (const auto& c : volume.object().components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v && v != &volume && v->system_ == this) {
            marks_[v->handle_.index] |= kSharedObject;
            marks_[volume.handle_.index] |= kSharedObject;
        }
    }
}

void PhysicsSystem::unmarkSharedObject(TriggerVolume& volume) {
    TriggerVolume* last = nullptr;
    int others = 0;
    for (const auto& c : volume.object().components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v && v != &volume && v->system_ == this) {
            last = v;
            ++others;
        }
    }
    if (others == 1)
        marks_[last->handle_.index] &= static_cast<uint8_t>(~kSharedObject);
}

void PhysicsSystem::triggerHandlersChanged(SceneObject& object) {
    // Only active objects can carry registered volumes.
    if (!object.activeInHierarchy())
        return;
    for (const auto& c : object.components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v && v->system_ == this) {
            readHandlers(*v);
            readReceiver(v->handle_.index);
        }
    }
}

bool PhysicsSystem::placeSphere(TriggerVolume& volume) {
    if (volume.shape != TriggerShape::Sphere)
        return false;
    const Sphere sphere = volume.worldSphere();
    if (!isValid(sphere))
        return false;
    volume.reportedInvalid_ = false;
    space_.update(volume.handle_, sphere);
    return true;
}

void PhysicsSystem::place(TriggerVolume& volume) {
    if (placeSphere(volume))
        return;
    const Shape shape = volume.worldShape();
    if (!isValid(shape)) {
        // Keep the last good pose; say so once, not at every step.
        if (!volume.reportedInvalid_)
            logInvalidShape(volume);
        volume.reportedInvalid_ = true;
        return;
    }
    volume.reportedInvalid_ = false;
    space_.update(volume.handle_, shape);
}

void PhysicsSystem::placeDirtyVolumes() {
    for (const Ref<TriggerVolume>& ref : dirty_) {
        TriggerVolume* v = ref.get();
        if (!v || !v->poseDirty_ || v->system_ != this)
            continue;
        v->poseDirty_ = false;
        if (v->fieldsCheckOnly_ && v->shape == v->joinedShape_ && v->center == v->joinedCenter_ &&
            v->size == v->joinedSize_ && v->radius == v->joinedRadius_)
            continue;  // placed as it is when it joined
        place(*v);
    }
    dirty_.clear();
}

void PhysicsSystem::placeMovingVolumes() {
    // Moving volumes are mostly spheres at the origin of an unscaled root or of an
    // unscaled child of one, placed from the root's position alone: their case is placed
    // in line from the volume's line and the root's, the rest by placeMoving().
    for (TriggerVolume* volume : moving_) {
        TriggerVolume& v = *volume;
        const Transform* const root = v.nearRoot_;
        const Vec3 center = v.center;
        const float radius = v.radius;
        if (!root || v.shape != TriggerShape::Sphere ||
            !root->nearRootHolds(center, v.nearChild_, v.placedBefore_)) [[unlikely]] {
            placeMoving(v);
            continue;
        }
        if (v.holds(root->rootWrittenAt(), center, radius))
            continue;  // placed from the same pose and fields, so the same sphere
        // As TriggerVolume::sphereOf: the radius times a scale of one is the radius, and
        // the sphere is placed only when it is valid, so not NaN.
        const Sphere sphere{root->nearRootPoint(), radius};
        if (!isValid(sphere) || !space_.update(v.handle_, sphere)) [[unlikely]] {
            placeMoving(v);
            continue;
        }
        v.reportedInvalid_ = false;
        v.placed(root->poseEpoch() + 1, center, radius);
    }
}

void PhysicsSystem::placeMoving(TriggerVolume& v) {
    const Transform& t = v.object().transform();
    v.nearRoot_ = nullptr;
    if (v.shape == TriggerShape::Sphere) {
        if (!v.holds(t.poseVersion(), v.center, v.radius)) {
            v.placedBefore_ = 0;
            if (!placeSphere(v)) {
                place(v);
                return;
            }
        }
        // Placed now, or as placed then from an unchanged pose: the near-root read, if it
        // applies, holds as of this epoch.
        v.placed(t.poseEpoch() + 1, v.center, v.radius);
        v.nearRoot_ = t.nearRoot(v.center, v.nearChild_);
        return;
    }
    v.placedBefore_ = 0;
    place(v);
}

void PhysicsSystem::parentChanged(SceneObject& object) {
    // A near-root read names the root of the volume's object: one that has left that
    // root is read again the plain way (the root may go while it lives on).
    if (moving_.empty() || !object.activeInHierarchy())
        return;
    for (const auto& c : object.components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v && v->system_ == this && v->registeredMoving_)
            v->nearRoot_ = nullptr;
    }
    for (const auto& child : object.children())
        parentChanged(*child);
}

void PhysicsSystem::fixedStep(World&) {
    placeDirtyVolumes();
    placeMovingVolumes();
    space_.step(events_);
    dispatchEvents();
}

void PhysicsSystem::dispatchEvents() {
    // The step gives every Leave, then every Enter, then every Stay: each run of one
    // phase is dispatched by its own loop. Callbacks cannot reach events_, so the list is
    // walked by pointer.
    // The step names registered volumes only; one can leave only through remove(), so
    // the handles need a look only once a callback has removed a volume.
    const uint64_t removals = removals_;
    const ContactEvent* e = events_.data();
    const ContactEvent* const end = e + events_.size();
    while (e != end) {
        switch (e->phase) {
            case ContactPhase::Leave:
                e = dispatchPhase<ContactPhase::Leave, Component::kTriggerLeave>(e, end, removals);
                break;
            case ContactPhase::Enter:
                e = dispatchPhase<ContactPhase::Enter, Component::kTriggerEnter>(e, end, removals);
                break;
            case ContactPhase::Stay:
                e = dispatchPhase<ContactPhase::Stay, Component::kTriggerStay>(e, end, removals);
                break;
            default:
                ++e;  // no such phase
        }
    }
}

template <ContactPhase Phase, uint32_t Bit>
const ContactEvent* PhysicsSystem::dispatchPhase(const ContactEvent* e, const ContactEvent* end,
                                                 uint64_t removals) {
    for (; e != end && e->phase == Phase; ++e) {
        if (removals != removals_ && (!space_.alive(e->a) || !space_.alive(e->b)))
            continue;
        dispatch<Bit>(*e);
    }
    return e;
}

void PhysicsSystem::readReceiver(uint32_t index) {
    Component* only = nullptr;
    for (const auto& c : owners_[index].object->components()) {
        if (!c->overrides(Component::kTrigger))
            continue;
        if (only) {
            only = nullptr;
            break;
        }
        only = c.get();
    }
    receivers_[index] = only;
}

template <uint32_t Bit>
void PhysicsSystem::dispatch(const ContactEvent& event) {
    // Both volumes are registered here. Objects with no component for this phase are
    // passed by without a look; volumes on one object never touch, and only volumes that
    // share their object need the look at both objects.
    const uint8_t marksA = marks_[event.a.index];
    const uint8_t marksB = marks_[event.b.index];
    if (!((marksA | marksB) & Bit))
        return;
    if ((marksA & marksB & kSharedObject) &&
        owners_[event.a.index].object == owners_[event.b.index].object)
        return;
    TriggerVolume& a = *reinterpret_cast<TriggerVolume*>(static_cast<uintptr_t>(event.userA));
    TriggerVolume& b = *reinterpret_cast<TriggerVolume*>(static_cast<uintptr_t>(event.userB));
    if ((marksA & Bit) && !deliver<Bit>(event.a, event.b, b))
        return;
    if (marksB & Bit)
        deliver<Bit>(event.b, event.a, a);
}

template <uint32_t Bit>
bool PhysicsSystem::deliver(VolumeHandle self, VolumeHandle other, TriggerVolume& o) {
    // Both volumes are registered here, so `self`'s object is alive and its receiver is
    // current.
    Component* c = receivers_[self.index];
    if (!c)
        return deliverToEach<Bit>(self, other, o);
    if (!c->overrides(Bit) || !c->isActiveAndEnabled())
        return true;
    return call<Bit>(*c, self, other, o);
}

template <uint32_t Bit>
bool PhysicsSystem::deliverToEach(VolumeHandle self, VolumeHandle other, TriggerVolume& o) {
    // Components added by a callback wait for the next step. Only a callback can end the
    // object, through remove() of its volume, and call() says so.
    const std::vector<std::unique_ptr<Component>>& components =
        owners_[self.index].object->components();
    const size_t count = components.size();
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        Component& c = *components[i];
        if (!c.overrides(Bit) || !c.isActiveAndEnabled())
            continue;
        if (!call<Bit>(c, self, other, o))
            return false;
    }
    return true;
}

template <uint32_t Bit>
bool PhysicsSystem::call(Component& c, VolumeHandle self, VolumeHandle other, TriggerVolume& o) {
    // Only a callback can unregister a volume, through remove(), which moves removals_
    // on: both are looked at again after a callback that did.
    const uint64_t removals = removals_;
    if constexpr (Bit == Component::kTriggerEnter) {
        world_.guarded(c, "onTriggerEnter", [&] { c.onTriggerEnter(o); });
    } else if constexpr (Bit == Component::kTriggerStay) {
        world_.guarded(c, "onTriggerStay", [&] { c.onTriggerStay(o); });
    } else {
        world_.guarded(c, "onTriggerLeave", [&] { c.onTriggerLeave(o); });
    }
    return removals == removals_ || (space_.alive(self) && space_.alive(other));
}

}  // namespace cb
