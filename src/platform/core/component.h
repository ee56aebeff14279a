// Components: the behaviour attached to a scene object.
//
// The world drives each component through a fixed set of callbacks, in this order:
//   onCreate   once, the first time its object is active in the hierarchy (enabled or
//              not)
//   onEnable   each time it becomes enabled and active in the hierarchy
//   onStart    once, before its first onUpdate (in the next starts phase)
//   onUpdate, onLateUpdate, onGui    every frame while enabled and started
//   onTriggerEnter/Stay/Leave        on fixed steps, for trigger volumes on its object
//   onDisable  when it stops being enabled or active (its routines end first)
//   onDestroy  once, when it is destroyed, if onCreate ran
// When an object becomes active, each component gets onCreate (first time only) then
// onEnable, component by component, object by object depth first, inside the
// setActive call. Only callbacks a class overrides are scheduled, so an empty class
// costs nothing per frame. An exception escaping a callback is logged as
// "<Type> on \"<path>\" failed in <callback>: <what>" and ends only that callback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/core/value.h"

namespace cb {

class SceneObject;
class Transform;
class World;
class TypeInfo;
class TriggerVolume;

class Component : public Object {
  public:
    ~Component() override = default;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    World& world() const;
    // The registered type, or nullptr for an unregistered class.
    const TypeInfo* type() const { return type_; }
    // The registered type name, or "?".
    std::string_view typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and its onEnable has run.
    bool isActiveAndEnabled() const { return live_; }
    // Marked for destruction (it goes at the end of the frame).
    bool isDestroyed() const { return destroyRequested_; }

    // Starts a routine owned by this component and runs it to its first wait. Returns 0
    // (and starts nothing, with a warning) when the component is not active and enabled,
    // which includes inside onCreate; start routines from onEnable or onStart. The
    // routine ends when the component is disabled, deactivated or destroyed.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    // Calls this component's registered operation `op` after `seconds` of game time
    // (frozen at time scale 0), never in the frame that scheduled it; each call is
    // independent. Calls still fire while the component is disabled or its object
    // inactive, and are dropped once it or its object is marked for destruction.
    // Unknown operation names, operations taking an argument and NaN delays are logged
    // as errors and schedule nothing. Due calls run by due time, then scheduling order.
    void invoke(std::string_view op, double seconds);
    void cancelInvoke(std::string_view op);      // every pending call of `op`
    void cancelInvoke();                         // every pending call of this component
    bool isInvoking(std::string_view op) const;  // empty `op`: any

    // Lifecycle callbacks; see the comment at the top.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onUpdate() {}
    virtual void onLateUpdate() {}
    virtual void onGui() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(TriggerVolume& /*other*/) {}
    virtual void onTriggerStay(TriggerVolume& /*other*/) {}
    virtual void onTriggerLeave(TriggerVolume& /*other*/) {}

    // Which callbacks a class overrides, found at compile time.
    enum Callback : uint32_t {
        kUpdate = 1,
        kLateUpdate = 2,
        kGui = 4,
        kTriggerEnter = 8,
        kTriggerStay = 16,
        kTriggerLeave = 32,
        kTrigger = kTriggerEnter | kTriggerStay | kTriggerLeave,
    };
    // Whether this component's class overrides `callback` (a mask: any of its bits).
    bool overrides(uint32_t callback) const { return (callbacks_ & callback) != 0; }
    // Every callback the class overrides, as a mask of Callback bits.
    uint32_t callbacks() const { return callbacks_; }

  protected:
    Component() = default;

  private:
    friend class SceneObject;
    friend class World;

    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint32_t callbacks_ = 0;
    bool enabled_ = true;
    bool live_ = false;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyRequested_ = false;
    uint32_t routineCount_ = 0;
    int32_t listSlot_[3] = {-1, -1, -1};  // update, late update, gui
};

// The registered TypeInfo of class T, or nullptr; set by its registration.
template <class T>
struct TypeOf {
    static inline const TypeInfo* info = nullptr;
};

template <class T>
constexpr uint32_t overriddenCallbacks() {
    uint32_t mask = 0;
    using Base = void (Component::*)();
    if constexpr (!std::is_same_v<decltype(&T::onUpdate), Base>)
        mask |= Component::kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), Base>)
        mask |= Component::kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onGui), Base>)
        mask |= Component::kGui;
    using Trig = void (Component::*)(TriggerVolume&);
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), Trig>)
        mask |= Component::kTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerStay), Trig>)
        mask |= Component::kTriggerStay;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerLeave), Trig>)
        mask |= Component::kTriggerLeave;
    return mask;
}

}  // namespace cb
