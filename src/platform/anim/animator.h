// A small state machine for the animations of one object, defined in scene data:
//
//   "parameters":  [{"name": "ShouldOpen", "type": "bool", "default": false}, ...]
//                  types "bool", "float", "int", "trigger"
//   "states":      [{"name": "Open", "length": 0.5, "loop": false,
//                    "events": [{"time": 0.5, "op": "DoorsOpened", "arg": 1}]}, ...]
//   "transitions": [{"from": "Closed" or "any", "to": "Open", "exitTime": 1.0,
//                    "conditions": [{"param": "ShouldOpen", "mode": "if"}]}, ...]
//                  modes "if", "ifNot" (bool, trigger), "greater", "less", "equals" (float, int)
//   "defaultState": "Closed"        (the first state when empty)
//   "motionParameter": "Forward", "motionScale": 2.0
//   "unscaledTime": true             (runs on real time, also while the game is paused:
//                                     for the panels that open at time scale 0)
//
// A state may carry a clip: curves of properties of this object or of one below it,
//   "curves": [{"path": "Lid", "property": "rotation.z", "keys": [[0, 0], [0.5, 90]]}, ...]
// "path" is relative to this object (empty: this object); properties "position.x",
// "position.y", "position.z" (local), "rotation.z" (local Euler degrees), "scale" (all
// three), "scale.x", "scale.y", "alpha" (of the object's image and label colours) and
// "active" (shown at 0.5 and above; not this object itself). Keys are [seconds, value],
// in time order, joined by straight lines (for "active": each held until the next) and
// held beyond the ends; a looping state wraps.
// The current state's curves are applied every frame after its time advances, and when
// a state is entered, so what it animates shows at once.
//
// Each frame, on game time (nothing moves at time scale 0, unless "unscaledTime"): the
// first transition in list order whose source is the current state (or "any", which
// never re-enters the state it leads to), whose exit time has passed (fraction of the
// state's length; below 0: none) and whose conditions all hold is taken, and the
// triggers it tested are consumed. Then the
// state's time advances and the events it crossed fire, once per pass of a looping state;
// an event calls its operation on the first component of this object that has one of that
// name, found when the animator starts. With a motion parameter the object then moves
// along its forward by parameter * motionScale * deltaTime (a figure's walk).
//
// The definition is compiled once, on first use; unknown names are warned about once.
// Resolve parameter names with parameterId() once and use the id forms in frame code.
// Disabling the animator (or its object) and enabling it again starts it over: default
// state, parameters at their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/core/value.h"

namespace cb {

enum class AnimatorParameterType { Bool, Float, Int, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    Value defaultValue;  // "default"
};

struct AnimationEvent {
    float time = 0;  // seconds into the state
    std::string op;
    Value arg;
};

enum class AnimatedProperty {
    PositionX,
    PositionY,
    PositionZ,
    RotationZ,
    Scale,
    ScaleX,
    ScaleY,
    Alpha,
    Active
};

struct AnimationCurve {
    std::string path;  // below the animator's object; empty: the object itself
    AnimatedProperty property = AnimatedProperty::PositionX;
    std::vector<Vec2> keys;  // [seconds, value], in time order
    // The curve's value at `t` seconds; step(): the last key's at or before `t`.
    float sample(double t) const;
    float step(double t) const;
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    std::vector<AnimationEvent> events;
    std::vector<AnimationCurve> curves;
};

struct AnimatorCondition {
    std::string param;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string from;  // a state name, or "any"
    std::string to;
    std::vector<AnimatorCondition> conditions;
    float exitTime = -1;  // fraction of the source state's length; below 0: none
};

class Animator : public Component {
  public:
    // The definition (scene data); compiled on first use.
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;
    std::string motionParameter;
    float motionScale = 1;
    bool unscaledTime = false;

    // -1 when there is no such parameter or state.
    int parameterId(std::string_view name) const;
    int stateId(std::string_view name) const;

    void setBool(int id, bool value);
    void setBool(std::string_view name, bool value) { setBool(lookup(name), value); }
    bool getBool(int id) const;  // bools and pending triggers
    bool getBool(std::string_view name) const { return getBool(lookup(name)); }
    void setFloat(int id, float value);
    void setFloat(std::string_view name, float value) { setFloat(lookup(name), value); }
    float getFloat(int id) const;
    float getFloat(std::string_view name) const { return getFloat(lookup(name)); }
    void setInteger(int id, int32_t value);
    void setInteger(std::string_view name, int32_t value) { setInteger(lookup(name), value); }
    int32_t getInteger(int id) const;
    int32_t getInteger(std::string_view name) const { return getInteger(lookup(name)); }
    void setTrigger(int id);
    void setTrigger(std::string_view name) { setTrigger(lookup(name)); }
    void resetTrigger(int id);
    void resetTrigger(std::string_view name) { resetTrigger(lookup(name)); }

    // Enters the state now, from its beginning.
    void play(int stateId);
    void play(std::string_view stateName);
    // The current state's name; empty when there are no states.
    const std::string& currentState() const;
    int currentStateId() const;
    double stateTime() const;       // seconds in the current state
    double normalizedTime() const;  // stateTime / length (1 for a state of length 0)

    void onEnable() override;
    void onDisable() override;
    void onStart() override;
    void onUpdate() override;

  private:
    struct Param {
        AnimatorParameterType type = AnimatorParameterType::Bool;
        float f = 0;
        int32_t i = 0;
        bool b = false;
        bool warned = false;
    };
    struct Condition {
        int param = -1;
        AnimatorConditionMode mode = AnimatorConditionMode::If;
        float threshold = 0;
    };
    struct Transition {
        int from = -1;  // -1: any
        int to = -1;    // -1: unusable, never taken
        size_t firstCondition = 0;
        size_t conditionCount = 0;
        float exitTime = -1;
    };
    struct BoundEvent {
        Ref<Component> target;
        const OpInfo* op = nullptr;
    };
    struct BoundCurve {
        Ref<SceneObject> target;
        Ref<Component> image, label;  // for "alpha"
    };
    // Everything derived from the definition, made once, plus the playing state.
    struct Runtime {
        bool built = false;
        bool restartOnEnable = false;
        std::vector<Param> params;
        std::vector<Condition> conditions;
        std::vector<Transition> transitions;
        std::vector<std::vector<BoundEvent>> events;  // per state, parallel to its events
        std::vector<std::vector<BoundCurve>> curves;  // per state, parallel to its curves
        bool curvesBound = false;
        int defaultState = -1;
        int motion = -1;
        int current = -1;
        double time = 0;
        bool fresh = true;     // no time has passed in the current state yet
        uint64_t entries = 0;  // counts state entries, so event callbacks that switch are seen
        std::vector<std::string> warnedNames;
    };

    Runtime& runtime() const;
    void build(Runtime& r) const;
    void restart(Runtime& r) const;
    int lookup(std::string_view name) const;
    Param* param(int id, AnimatorParameterType type, const char* action,
                 bool triggerToo = false) const;
    void warnOnce(std::string_view name, std::string_view what) const;
    bool holds(const Runtime& r, const Condition& c) const;
    void enter(Runtime& r, int state) const;
    void takeTransition(Runtime& r);
    void fireEvents(Runtime& r, double t0, double t1, bool includeStart);
    void bindCurves(Runtime& r) const;
    void applyCurves(Runtime& r) const;

    mutable Runtime rt_;
};

}  // namespace cb

CB_ENUM_NAMES(cb::AnimatorParameterType, {"bool", cb::AnimatorParameterType::Bool},
              {"float", cb::AnimatorParameterType::Float}, {"int", cb::AnimatorParameterType::Int},
              {"trigger", cb::AnimatorParameterType::Trigger});
CB_ENUM_NAMES(cb::AnimatedProperty, {"position.x", cb::AnimatedProperty::PositionX},
              {"position.y", cb::AnimatedProperty::PositionY},
              {"position.z", cb::AnimatedProperty::PositionZ},
              {"rotation.z", cb::AnimatedProperty::RotationZ},
              {"scale", cb::AnimatedProperty::Scale}, {"scale.x", cb::AnimatedProperty::ScaleX},
              {"scale.y", cb::AnimatedProperty::ScaleY}, {"alpha", cb::AnimatedProperty::Alpha},
              {"active", cb::AnimatedProperty::Active});
CB_ENUM_NAMES(cb::AnimatorConditionMode, {"if", cb::AnimatorConditionMode::If},
              {"ifNot", cb::AnimatorConditionMode::IfNot},
              {"greater", cb::AnimatorConditionMode::Greater},
              {"less", cb::AnimatorConditionMode::Less},
              {"equals", cb::AnimatorConditionMode::Equals});
