// The world's physics: trigger volumes and their contact events.
//
// On each fixed step of game time (none while the time scale is 0) the system re-places
// the static volumes whose objects moved, re-reads every moving volume, steps its
// TriggerSpace and hands each event to the components of both objects: for a contact
// between volumes A and B, every enabled component on A's object that overrides that
// callback gets it with `other` = B, then those on B's object with `other` = A. Events
// come Leave first, then Enter, then Stay, each group in the order the volumes joined.
// Stay comes at every step a pair overlaps, the step of its Enter included: a volume
// that starts inside another (a bus at rest in a stop zone from its creation) hears
// Enter and then Stay at the first step. Within a step:
//   1. Leave of every pair that overlapped at the last step and does not now;
//   2. Enter of every pair that overlaps now and did not at the last step;
//   3. Stay of every pair that overlaps now (those of 2. included).
// Stay events are worked out only for pairs where an object has a component whose class
// overrides onTriggerStay, so a crowd of contacts nobody stays for costs no dispatch.
//
// A callback may deactivate objects, disable components or volumes, move things or add
// volumes: before every call the component must still be active and enabled and both
// volumes still registered, so nothing that was switched off earlier in the step hears
// of later events of that step. A re-enabled volume starts with a fresh Enter at the next
// step. Volumes on the same object never touch each other. An exception escaping a
// callback is logged and ends only that call.
//
// The system attaches itself to `world` (as a frame system and as its physics service)
// and detaches when destroyed, releasing its volumes; it must be destroyed before the
// world. A volume enabled while the world had no physics system logs an error and joins
// only when it is enabled again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/world.h"
#include "platform/physics/trigger_space.h"

namespace cb {

class TriggerVolume;

class PhysicsSystem : public WorldSystem {
  public:
    explicit PhysicsSystem(World& world, float cellSize = TriggerSpace::kAutoCellSize);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    void fixedStep(World& world) override;
    void poseChanged(SceneObject& object) override;
    void triggerHandlersChanged(SceneObject& object) override;
    void parentChanged(SceneObject& object) override;

    const TriggerSpace& space() const { return space_; }
    size_t volumeCount() const { return space_.volumeCount(); }

  private:
    friend class TriggerVolume;

    // Called by TriggerVolume on enable and disable. `objectAlive` is false only when a
    // volume is deleted without being disabled; its object is not touched then.
    void add(TriggerVolume& volume);
    void remove(TriggerVolume& volume, bool objectAlive);
    void markDirty(TriggerVolume& volume);

    void placeDirtyVolumes();
    void placeMovingVolumes();
    void place(TriggerVolume& volume);
    // What placeMovingVolumes() does in line, for any moving volume; notes the near-root
    // read that the next steps may take.
    [[gnu::noinline]] void placeMoving(TriggerVolume& volume);
    // place() for a sphere with a valid world shape; false, doing nothing, otherwise.
    [[gnu::always_inline]] inline bool placeSphere(TriggerVolume& volume);
    void dispatchEvents();
    // Dispatches the events of one phase from `e` on; returns the first of another phase.
    // `removals`: removals_ as it was before the first callback of the step.
    template <ContactPhase Phase, uint32_t Bit>
    const ContactEvent* dispatchPhase(const ContactEvent* e, const ContactEvent* end,
                                      uint64_t removals);
    // `Bit` is the phase's Component::kTrigger* bit.
    // In line, with what they call, so that an event costs a few loads and its calls.
    template <uint32_t Bit>
    [[gnu::always_inline]] inline void dispatch(const ContactEvent& event);
    // Hands the event to the components of `self`'s object; false once either volume is
    // no longer registered. `o` is `other`'s volume.
    template <uint32_t Bit>
    [[gnu::always_inline]] inline bool deliver(VolumeHandle self, VolumeHandle other,
                                               TriggerVolume& o);
    template <uint32_t Bit>
    [[gnu::noinline]] bool deliverToEach(VolumeHandle self, VolumeHandle other, TriggerVolume& o);
    template <uint32_t Bit>
    [[gnu::always_inline]] inline bool call(Component& c, VolumeHandle self, VolumeHandle other,
                                            TriggerVolume& o);
    // Finds the owner's receiver again; on joining and whenever its object's trigger
    // components change.
    void readReceiver(uint32_t index);
    // Marks the volumes of `volume`'s object that share it with another registered volume
    // of this system, on joining; the mark is cleared when only one is left.
    void markSharedObject(TriggerVolume& volume);
    void unmarkSharedObject(TriggerVolume& volume);
    // The trigger callbacks that the classes of the components on `volume`'s object
    // override; a superset once a component has gone, which costs a look only.
    void readHandlers(TriggerVolume& volume);

    World& world_;
    TriggerSpace space_;
    // What events are delivered to, by space slot; valid while the slot is alive. The
    // space hands each event's volumes over as their `user` numbers, and an event reads
    // the two small dense lists first: most events need neither the owner nor the
    // object of a volume.
    struct Owner {
        TriggerVolume* volume = nullptr;
        SceneObject* object = nullptr;  // the volume's object
    };
    std::vector<Owner> owners_;
    // By slot: the Component::kTrigger* bits of the components on the volume's object, and
    // kSharedObject
    // when another registered volume is on that object too (it may stay once that one
    // has gone, which costs a look only).
    static constexpr uint8_t kSharedObject = 1;
    static_assert((Component::kTrigger & kSharedObject) == 0 && Component::kTrigger < 256);
    std::vector<uint8_t> marks_;
    // By slot: the object's only component whose class overrides a trigger callback, or
    // nullptr when several do (each is then looked at) or none does. Found again when the
    // object's trigger components change (see triggerHandlersChanged).
    std::vector<Component*> receivers_;
    // The moving volumes. Each keeps, next to the fields it is placed by, what it was
    // last placed from, so that a step reads those and its root's pose.
    std::vector<TriggerVolume*> moving_;
    std::vector<Ref<TriggerVolume>> dirty_;  // static volumes to re-place
    std::vector<ContactEvent> events_;
    uint64_t nextSortKey_ = 1;
    uint64_t removals_ = 0;  // moved on by every remove()
};

}  // namespace cb
