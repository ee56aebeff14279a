/*
 * Runs a state machine over typed parameters and poses scene objects from the curves of the
 * current state. The definition's names are resolved into indices held in a Runtime, which is
 * built on first use; events are bound in onStart, curves when first applied. A frame with time to
 * spend takes at most one transition, advances the state time, fires the events passed, applies
 * the curves and adds any forward motion. States are entered through enter(), whose entry counter
 * tells fireEvents that a callback has switched state.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/ui/image.h"
#include "platform/ui/text_label.h"

namespace cb {

namespace {
// Reserved as the start of a transition: the word is tested before the state table, so a state of
// this name cannot be a start by itself.
constexpr std::string_view kAnyState = "any";
// Passes of a looping state whose events fire within one frame; a longer frame skips the
// oldest passes rather than stall on a very short loop.
constexpr double kMaxPassesPerFrame = 64;
// Gives currentState() something lasting to return by reference when there is no state.
const std::string kNoState;

std::string_view parameterTypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// Both kinds keep their value in Param::b and are tested with If and IfNot; the other two are
// numbers and take the comparisons.
bool isSwitch(AnimatorParameterType t) {
    return t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger;
}
}  // namespace

CB_REGISTER_RECORD(AnimatorParameter, b) {
    b.field("name", &AnimatorParameter::name);
    b.field("type", &AnimatorParameter::type);
    b.field("default", &AnimatorParameter::defaultValue);
}
CB_REGISTER_RECORD(AnimationEvent, b) {
    b.field("time", &AnimationEvent::time);
    b.field("op", &AnimationEvent::op);
    b.field("arg", &AnimationEvent::arg);
}
CB_REGISTER_RECORD(AnimationCurve, b) {
    b.field("path", &AnimationCurve::path);
    b.field("property", &AnimationCurve::property);
    b.field("keys", &AnimationCurve::keys);
}
CB_REGISTER_RECORD(AnimatorState, b) {
    b.field("name", &AnimatorState::name);
    b.field("length", &AnimatorState::length);
    b.field("loop", &AnimatorState::loop);
    b.field("events", &AnimatorState::events);
    b.field("curves", &AnimatorState::curves);
}
CB_REGISTER_RECORD(AnimatorCondition, b) {
    b.field("param", &AnimatorCondition::param);
    b.field("mode", &AnimatorCondition::mode);
    b.field("threshold", &AnimatorCondition::threshold);
}
CB_REGISTER_RECORD(AnimatorTransition, b) {
    b.field("from", &AnimatorTransition::from);
    b.field("to", &AnimatorTransition::to);
    b.field("conditions", &AnimatorTransition::conditions);
    b.field("exitTime", &AnimatorTransition::exitTime);
}

CB_REGISTER_COMPONENT(Animator, b) {
    b.field("parameters", &Animator::parameters);
    b.field("states", &Animator::states);
    b.field("transitions", &Animator::transitions);
    b.field("defaultState", &Animator::defaultState);
    b.field("motionParameter", &Animator::motionParameter);
    b.field("motionScale", &Animator::motionScale);
    b.field("unscaledTime", &Animator::unscaledTime);
}

// --- definition ---

Animator::Runtime& Animator::runtime() const {
    // Building on demand lets parameters be set and states be played before onStart. Getters can
    // be the first to trigger it too, which is why the const methods reach the runtime through
    // here.
    if (!rt_.built)
        build(rt_);
    return rt_;
}

// Resolves parameters first, because the transitions need their types, then checks the states, and
// enters the default state last. A bad entry is logged and put out of action instead of stopping
// the build.
void Animator::build(Runtime& r) const {
    r.built = true;
    const std::string where = "Animator on \"" + object().path() + "\": ";

    r.params.assign(parameters.size(), Param{});
    for (size_t i = 0; i < parameters.size(); ++i) {
        const AnimatorParameter& def = parameters[i];
        // parameterId() returns the first match, so a different index means an earlier entry has
        // this name. The duplicate keeps its slot, so r.params and parameters stay aligned by
        // index.
        if (parameterId(def.name) != static_cast<int>(i)) {
            logWarning(where, "parameter \"", def.name,
                       "\" is declared twice; the first one counts");
        }
        Param& p = r.params[i];
        p.type = def.type;
        const Value& v = def.defaultValue;
        const ValueKind k = v.kind();
        // A parameter without a default is accepted silently and keeps its initial value.
        bool fits = k == ValueKind::None;
        if (isSwitch(def.type) && k == ValueKind::Bool) {
            p.b = v.asBool();
            fits = true;
        } else if (def.type == AnimatorParameterType::Float &&
                   (k == ValueKind::Float || k == ValueKind::Int)) {
            // An int default is widened for a float parameter, but a float default for an int
            // parameter is refused.
            p.f = v.asFloat();
            fits = true;
        } else if (def.type == AnimatorParameterType::Int && k == ValueKind::Int) {
            p.i = v.asInt();
            fits = true;
        }
        if (!fits) {
            logWarning(where, "the default of ", parameterTypeName(def.type), " parameter \"",
                       def.name, "\" is a ", valueKindName(k), "; using zero");
        }
    }

    for (size_t s = 0; s < states.size(); ++s) {
        if (stateId(states[s].name) != static_cast<int>(s)) {
            logWarning(where, "state \"", states[s].name,
                       "\" is declared twice; the first one counts");
        }
        // Written as a negation so that a NaN length is reported as well.
        if (!(states[s].length >= 0))
            logWarning(where, "state \"", states[s].name, "\" has a negative length");
    }

    r.conditions.clear();
    r.transitions.clear();
    for (const AnimatorTransition& def : transitions) {
        Transition t;
        t.exitTime = def.exitTime;
        // The conditions of all transitions share one array. A start index and a count stay valid
        // when that array reallocates as it grows; pointers would not.
        t.firstCondition = r.conditions.size();
        t.conditionCount = def.conditions.size();
        bool usable = true;
        // -1 means any state here, yet an unknown name gives -1 too. The check below tells them
        // apart by the text; otherwise a misspelt start would match from everywhere.
        t.from = def.from == kAnyState ? -1 : stateId(def.from);
        t.to = stateId(def.to);
        if (def.from != kAnyState && t.from < 0) {
            logWarning(where, "a transition starts at unknown state \"", def.from, "\"");
            usable = false;
        }
        if (t.to < 0) {
            logWarning(where, "a transition leads to unknown state \"", def.to, "\"");
            usable = false;
        }
        for (const AnimatorCondition& c : def.conditions) {
            Condition cc{parameterId(c.param), c.mode, c.threshold};
            if (cc.param < 0) {
                logWarning(where, "a transition to \"", def.to, "\" tests unknown parameter \"",
                           c.param, "\"");
                usable = false;
            } else {
                const AnimatorParameterType type = r.params[static_cast<size_t>(cc.param)].type;
                const bool switchMode =
                    c.mode == AnimatorConditionMode::If || c.mode == AnimatorConditionMode::IfNot;
                // If and IfNot need a bool or trigger, the comparisons a number. Greater on a
                // trigger, for example, makes the two sides differ and disables the transition.
                if (switchMode != isSwitch(type)) {
                    logWarning(where, "a transition to \"", def.to, "\" tests ",
                               parameterTypeName(type), " parameter \"", c.param,
                               "\" with a mode for ",
                               switchMode ? "bools and triggers" : "numbers");
                    usable = false;
                }
            }
            // Pushed even when the parameter is unknown, to keep the count of this transition's
            // slice right. The bad index is not read later, because takeTransition skips a
            // transition whose target is -1.
            r.conditions.push_back(cc);
        }
        if (!usable)
            t.to = -1;
        r.transitions.push_back(t);
    }

    r.events.assign(states.size(), {});
    // The slots match the events by index but stay unbound until onStart; fireEvents passes over
    // an unbound one.
    for (size_t s = 0; s < states.size(); ++s)
        r.events[s].resize(states[s].events.size());

    // -1 stands for no state at all, and the frame step then skips transitions, events and curves.
    r.defaultState = states.empty() ? -1 : 0;
    if (!defaultState.empty() && !states.empty()) {
        const int d = stateId(defaultState);
        if (d < 0)
            logWarning(where, "default state \"", defaultState,
                       "\" is unknown; using the first state");
        r.defaultState = std::max(d, 0);
    }

    r.motion = -1;
    if (!motionParameter.empty()) {
        const int m = parameterId(motionParameter);
        if (m < 0 || r.params[static_cast<size_t>(m)].type != AnimatorParameterType::Float) {
            logWarning(where, "motion parameter \"", motionParameter,
                       "\" is not a float parameter");
        } else {
            r.motion = m;
        }
    }
    // Sets the state without posing anything; the curves are applied by onStart, play() or the
    // next update.
    enter(r, r.defaultState);
}

void Animator::restart(Runtime& r) const {
    // Back to the definition's start: defaults again, default state; warnings stay said.
    std::vector<std::string> warned = std::move(r.warnedNames);
    // build() replaces these with unbound slots, and onStart is the one place that binds them.
    // Without carrying them over, events would fall silent after the object is enabled again.
    std::vector<std::vector<BoundEvent>> events = std::move(r.events);
    std::vector<std::vector<BoundCurve>> curves = std::move(r.curves);
    const bool curvesBound = r.curvesBound;
    // This ends in enter(), which raises the entry counter, so a callback that disables and
    // enables this object again also stops the fireEvents call it came from.
    build(r);
    r.warnedNames = std::move(warned);
    if (events.size() == r.events.size())
        r.events = std::move(events);
    if (curvesBound && curves.size() == states.size()) {
        r.curves = std::move(curves);
        r.curvesBound = true;
    }
}

// Interpolates linearly between keys, x being the time and y the value, and holds the end values
// outside them. Keys (0, 0) and (2, 10) give 5 at time 1. The scan stops at the first later key,
// so keys must be in ascending order of time.
float AnimationCurve::sample(double t) const {
    if (keys.empty())
        return 0;
    if (t <= keys.front().x)
        return keys.front().y;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Vec2 a = keys[i - 1], b = keys[i];
        // Strictly less, so that keys sharing a time make a jump: (0, 0), (1, 0), (1, 5) give 5 at
        // time 1.
        if (t < b.x) {
            const double span = b.x - a.x;
            const double f = span > 0 ? (t - a.x) / span : 1;
            return static_cast<float>(a.y + (b.y - a.y) * f);
        }
    }
    return keys.back().y;
}

// Holds a key's value until the next key's time, as an on/off property needs. Keys (0, 1) and (2,
// 0) stay at 1 until time 2, where sample() would already fall below one half after time 1.
float AnimationCurve::step(double t) const {
    float v = keys.empty() ? 0 : keys.front().y;
    for (const Vec2 k : keys) {
        if (k.x > t)
            break;
        v = k.y;
    }
    return v;
}

// Resolves target paths once and stores an entry for every curve, failed ones included, so that
// r.curves[s] lines up by index with the state's curves. A failed entry has no target and is
// skipped when applied.
void Animator::bindCurves(Runtime& r) const {
    r.curvesBound = true;
    r.curves.assign(states.size(), {});
    for (size_t s = 0; s < states.size(); ++s) {
        for (const AnimationCurve& c : states[s].curves) {
            BoundCurve bound;
            SceneObject* target = c.path.empty() ? &object() : object().find(c.path);
            if (!target) {
                logWarning("Animator on \"", object().path(), "\": state \"", states[s].name,
                           "\" animates \"", c.path, "\", which is not below it");
            } else if (c.property == AnimatedProperty::Active && target == &object()) {
                // A disabled object no longer gets the updates that could switch it back on.
                logWarning("Animator on \"", object().path(), "\": state \"", states[s].name,
                           "\" would switch its own object off; that curve is left out");
            } else {
                bound.target = target;
                bound.image = target->getComponent<Image>();
                bound.label = target->getComponent<TextLabel>();
            }
            r.curves[s].push_back(bound);
        }
    }
}

void Animator::applyCurves(Runtime& r) const {
    if (r.current < 0)
        return;
    const size_t s = static_cast<size_t>(r.current);
    const AnimatorState& def = states[s];
    if (def.curves.empty())
        return;
    if (!r.curvesBound)
        bindCurves(r);
    double t = r.time;
    // State time keeps growing while a state loops, so it is reduced to the position in the
    // current pass: time 5 with length 2 gives 1. Without looping it runs past the length and the
    // curves hold their last value. The length test avoids a remainder by zero, which is NaN.
    if (def.loop && def.length > 0)
        t = std::fmod(t, static_cast<double>(def.length));
    for (size_t i = 0; i < def.curves.size(); ++i) {
        SceneObject* o = r.curves[s][i].target.get();
        // Targets may be destroyed after binding; the remaining curves still apply.
        if (!o || o->isDestroyed())
            continue;
        const AnimationCurve& curve = def.curves[i];
        const float v =
            curve.property == AnimatedProperty::Active ? curve.step(t) : curve.sample(t);
        Transform& tr = o->transform();
        // Read again for each curve, so that a PositionX and a PositionY curve on the same target
        // add up instead of undoing one another.
        Vec3 p = tr.localPosition(), k = tr.localScale();
        switch (def.curves[i].property) {
            case AnimatedProperty::PositionX:
                tr.setLocalPosition({v, p.y, p.z});
                break;
            case AnimatedProperty::PositionY:
                tr.setLocalPosition({p.x, v, p.z});
                break;
            case AnimatedProperty::PositionZ:
                tr.setLocalPosition({p.x, p.y, v});
                break;
            case AnimatedProperty::RotationZ: {
                const Vec3 e = tr.localEulerAngles();
                tr.setLocalEulerAngles({e.x, e.y, v});
                break;
            }
            case AnimatedProperty::Scale:
                tr.setLocalScale({v, v, v});
                break;
            case AnimatedProperty::ScaleX:
                tr.setLocalScale({v, k.y, k.z});
                break;
            case AnimatedProperty::ScaleY:
                tr.setLocalScale({k.x, v, k.z});
                break;
            case AnimatedProperty::Alpha:
                // A target can carry both an image and a label, and then both fade.
                if (auto* img = static_cast<Image*>(r.curves[s][i].image.get()))
                    img->color.a = v;
                if (auto* label = static_cast<TextLabel*>(r.curves[s][i].label.get()))
                    label->color.a = v;
                break;
            case AnimatedProperty::Active:
                // Values from 0.5 up mean on. setActive is called only on a change, so a steady
                // curve does not switch the object each frame.
                if (o->activeSelf() != (v >= 0.5f))
                    o->setActive(v >= 0.5f);
                break;
        }
    }
}

// Returns the index of the first match, which is the id the accessors take. It fails silently
// because build() reports in its own words; lookup() adds the warning.
int Animator::parameterId(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int Animator::stateId(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

void Animator::warnOnce(std::string_view name, std::string_view what) const {
    auto& warned = runtime().warnedNames;
    // The message is part of the key, so one name can be reported once for each kind of complaint.
    std::string key = std::string(what) + '\n' + std::string(name);
    if (std::find(warned.begin(), warned.end(), key) != warned.end())
        return;
    warned.push_back(std::move(key));
    logWarning("Animator on \"", object().path(), "\": ", what, " \"", name, "\"");
}

int Animator::lookup(std::string_view name) const {
    const int id = parameterId(name);
    if (id < 0)
        warnOnce(name, "no parameter");
    return id;
}

// --- parameters ---

Animator::Param* Animator::param(int id, AnimatorParameterType type, const char* action,
                                 bool triggerToo) const {
    // The typed accessors all pass through here. A null result turns a setter into a no-op and
    // makes a getter return false or zero.
    Runtime& r = runtime();
    if (id < 0)
        return nullptr;  // an unknown name, warned about by lookup()
    if (static_cast<size_t>(id) >= r.params.size()) {
        warnOnce(std::to_string(id), "no parameter with id");
        return nullptr;
    }
    Param& p = r.params[static_cast<size_t>(id)];
    // triggerToo lets getBool read a trigger, while setBool on a trigger is refused.
    if (p.type == type || (triggerToo && p.type == AnimatorParameterType::Trigger))
        return &p;
    // One flag per parameter: after the first mismatch, others on it stay quiet whatever the
    // action, until a restart rebuilds the parameters.
    if (!p.warned) {
        p.warned = true;
        logWarning("Animator on \"", object().path(), "\": ", action, " on ",
                   parameterTypeName(p.type), " parameter \"",
                   parameters[static_cast<size_t>(id)].name, "\"");
    }
    return nullptr;
}

void Animator::setBool(int id, bool value) {
    if (Param* p = param(id, AnimatorParameterType::Bool, "setBool"))
        p->b = value;
}
bool Animator::getBool(int id) const {
    const Param* p = param(id, AnimatorParameterType::Bool, "getBool", true);
    return p && p->b;
}
void Animator::setFloat(int id, float value) {
    if (Param* p = param(id, AnimatorParameterType::Float, "setFloat"))
        p->f = value;
}
float Animator::getFloat(int id) const {
    const Param* p = param(id, AnimatorParameterType::Float, "getFloat");
    return p ? p->f : 0.0f;
}
void Animator::setInteger(int id, int32_t value) {
    if (Param* p = param(id, AnimatorParameterType::Int, "setInteger"))
        p->i = value;
}
int32_t Animator::getInteger(int id) const {
    const Param* p = param(id, AnimatorParameterType::Int, "getInteger");
    return p ? p->i : 0;
}
void Animator::setTrigger(int id) {
    // The trigger stays set until a transition that tests it is taken, resetTrigger clears it or a
    // restart rebuilds the parameters.
    if (Param* p = param(id, AnimatorParameterType::Trigger, "setTrigger"))
        p->b = true;
}
void Animator::resetTrigger(int id) {
    if (Param* p = param(id, AnimatorParameterType::Trigger, "resetTrigger"))
        p->b = false;
}

// --- states ---

void Animator::enter(Runtime& r, int state) const {
    r.current = state;
    r.time = 0;
    // Lets the next frame include events placed at time 0. The counter below changes even when the
    // same state is entered again, which comparing state indices would miss.
    r.fresh = true;
    ++r.entries;
}

// Switches at once, whatever the transitions say, and poses immediately instead of waiting for the
// next update. Playing the current state starts it again from 0.
void Animator::play(int id) {
    Runtime& r = runtime();
    if (id < 0 || static_cast<size_t>(id) >= states.size()) {
        warnOnce(std::to_string(id), "no state with id");
        return;
    }
    enter(r, id);
    applyCurves(r);
}

void Animator::play(std::string_view stateName) {
    const int id = stateId(stateName);
    if (id < 0)
        return warnOnce(stateName, "no state");
    play(id);
}

const std::string& Animator::currentState() const {
    const int s = runtime().current;
    return s < 0 ? kNoState : states[static_cast<size_t>(s)].name;
}

int Animator::currentStateId() const {
    return runtime().current;
}

double Animator::stateTime() const {
    return runtime().time;
}

double Animator::normalizedTime() const {
    const Runtime& r = runtime();
    if (r.current < 0)
        return 0;
    const double length = states[static_cast<size_t>(r.current)].length;
    // Not wrapped for looping states: time 5 with length 2 gives 2.5, so an exit time above 1
    // waits for a later pass. A state without length counts as finished.
    return length > 0 ? r.time / length : 1.0;
}

// --- frame ---

void Animator::onEnable() {
    if (rt_.restartOnEnable) {
        rt_.restartOnEnable = false;
        if (rt_.built)
            restart(rt_);
    }
}

void Animator::onDisable() {
    // The reset waits for the next enable, so the last state can still be read while disabled.
    rt_.restartOnEnable = true;
}

void Animator::onStart() {
    Runtime& r = runtime();
    // Bind each event to the first component here with an operation of that name.
    for (size_t s = 0; s < states.size(); ++s) {
        for (size_t e = 0; e < states[s].events.size(); ++e) {
            const AnimationEvent& def = states[s].events[e];
            BoundEvent& bound = r.events[s][e];
            bound = {};
            const Component* owner = nullptr;
            for (const auto& c : object().components()) {
                const OpInfo* op = c->type() ? c->type()->op(def.op) : nullptr;
                if (!op || c->isDestroyed())
                    continue;
                owner = c.get();
                // An argument of the wrong kind leaves the event unbound, but the search still
                // ends here: a later component with the same operation is not tried. owner then
                // tells this case from having no such operation at all.
                if (op->accepts(def.arg.kind()))
                    bound = {Ref<Component>(c.get()), op};
                break;
            }
            if (!owner) {
                logWarning("Animator on \"", object().path(),
                           "\": no component here has operation \"", def.op,
                           "\" for an event of state \"", states[s].name, "\"");
            } else if (!bound.op) {
                logWarning("Animator on \"", object().path(), "\": an event of state \"",
                           states[s].name, "\" passes ", valueKindName(def.arg.kind()), " to ",
                           owner->typeName(), ".", def.op, ", which takes ",
                           valueKindName(owner->type()->op(def.op)->arg));
            }
        }
    }
    // Puts the starting pose in place before the first update moves time on.
    applyCurves(r);
}

bool Animator::holds(const Runtime& r, const Condition& c) const {
    const Param& p = r.params[static_cast<size_t>(c.param)];
    // Ints are compared as floats, which is exact up to 16777216; beyond that, neighbouring values
    // can compare as equal.
    const float number = p.type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
    switch (c.mode) {
        case AnimatorConditionMode::If:
            return p.b;
        case AnimatorConditionMode::IfNot:
            return !p.b;
        case AnimatorConditionMode::Greater:
            return number > c.threshold;
        case AnimatorConditionMode::Less:
            return number < c.threshold;
        case AnimatorConditionMode::Equals:
            return number == c.threshold;
    }
    return false;
}

// List order is priority: the first transition that passes its tests is taken and ends the search.
void Animator::takeTransition(Runtime& r) {
    for (const Transition& t : r.transitions) {
        if (t.to < 0)
            continue;
        // A transition from any state is skipped while its target is current; otherwise it would
        // restart that state each frame its conditions hold. A transition with a named start may
        // lead back to itself.
        if (t.from >= 0 ? t.from != r.current : t.to == r.current)
            continue;
        // A negative exit time means no waiting. With 0.5 and a length of 2, the transition is
        // open from time 1 on.
        if (t.exitTime >= 0 && normalizedTime() < t.exitTime)
            continue;
        const Condition* first = r.conditions.data() + t.firstCondition;
        const Condition* last = first + t.conditionCount;
        // With no conditions this is true, so the exit time alone decides.
        if (!std::all_of(first, last, [&](const Condition& c) { return holds(r, c); }))
            continue;
        // Triggers are spent only when the transition is taken, and only those it tests; others
        // stay set for later.
        for (const Condition* c = first; c != last; ++c) {
            Param& p = r.params[static_cast<size_t>(c->param)];
            if (p.type == AnimatorParameterType::Trigger)
                p.b = false;
        }
        enter(r, t.to);
        return;
    }
}

// Fires events later than t0 and up to t1, t1 included. An event exactly on a frame boundary thus
// fires once, and includeStart adds t0 itself for a state's first frame.
void Animator::fireEvents(Runtime& r, double t0, double t1, bool includeStart) {
    const size_t s = static_cast<size_t>(r.current);
    if (states[s].events.empty())
        return;
    const AnimatorState& def = states[s];
    // Compared after each callback to notice a state change; going on would fire events of a state
    // already left.
    const uint64_t entry = r.entries;
    const double length = def.length;
    const bool looping = def.loop && length > 0;
    // With length 2, a frame from 3.5 to 4.5 covers passes 1 and 2. An event at 0.25 falls at 2.25
    // and 4.25, and only the second lies in the frame.
    double pass = looping ? std::floor(t0 / length) : 0;
    const double lastPass = looping ? std::floor(t1 / length) : 0;
    if (lastPass - pass > kMaxPassesPerFrame) {
        pass = lastPass - kMaxPassesPerFrame;
        includeStart = true;
    }
    // A callback may destroy this component, so this reference is tested before any member is read
    // again.
    const Ref<Component> self(this);
    for (; pass <= lastPass; ++pass) {
        // Events of one pass that fall in the same frame fire in list order, not in order of time.
        for (size_t e = 0; e < def.events.size(); ++e) {
            double at = def.events[e].time;
            // Clamping makes an event placed beyond the length fire at the end of the pass instead
            // of drifting into later ones.
            if (looping)
                at = pass * length + std::clamp(at, 0.0, length);
            if (at > t1 || at < t0 || (at == t0 && !includeStart))
                continue;
            const BoundEvent& bound = r.events[s][e];
            Component* target = bound.target.get();
            if (!target || target->isDestroyed())
                continue;
            const OpInfo* op = bound.op;
            world().guarded(*target, op->name.c_str(),
                            [&] { op->invoke(*target, def.events[e].arg); });
            // The callback may have switched state, disabled or destroyed us.
            if (!self || r.entries != entry || !isActiveAndEnabled())
                return;
        }
    }
}

void Animator::onUpdate() {
    const Clock& clock = world().clock();
    const float dt = unscaledTime ? clock.unscaledDeltaTime() : clock.deltaTime();
    // With a time step of 0 nothing runs, transitions included, so a trigger set meanwhile stays
    // pending. The negated test also rejects NaN.
    if (!(dt > 0))
        return;
    Runtime& r = runtime();
    if (r.current >= 0) {
        // Taken before time advances, so a newly entered state starts at 0 and receives this
        // frame's whole step.
        takeTransition(r);
        const double t0 = r.time;
        // Time and flag are updated before the events fire, because a callback may call play(),
        // which sets both; writing them afterwards would overwrite the new state's start.
        const bool fresh = r.fresh;
        r.time += dt;
        r.fresh = false;
        fireEvents(r, t0, r.time, fresh);
        if (!isActiveAndEnabled())
            return;
        // Uses r.current as it is now, so after a switch in a callback the new state is posed.
        applyCurves(r);
    }
    if (r.motion >= 0) {
        // Works without any states too. A parameter of 2, a scale of 1.5 and a step of 0.02
        // seconds move the object by 0.06 times its forward vector.
        const float speed = r.params[static_cast<size_t>(r.motion)].f * motionScale;
        if (speed != 0)
            transform().translate(transform().forward() * (speed * dt));
    }
}

}  // namespace cb
