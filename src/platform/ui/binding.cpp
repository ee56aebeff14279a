/*
 * Turns the call descriptions that widgets carry in scene data into operation calls on live
 * components. Reading a binding checks its JSON and defers the lookup of its target; resolve()
 * then finds the component and operation and caches both, along with the choice between the fixed
 * argument and the widget's value. A click or press first passes widgetAccepts(), and
 * raiseBindings() then runs the list from those cached results, skipping bindings that were never
 * resolved or have lost their target.
 */
#include "platform/ui/binding.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

CB_REGISTER_RECORD(Binding, b) {
    // Read by the codec below; registered so that tools list the record and its fields.
    b.field("target", &Binding::target);
    b.field("component", &Binding::component);
    b.field("op", &Binding::op);
    b.field("arg", &Binding::arg);
}

// Only stores the four parts. The binding stays unresolved, and invoke() throws, until resolve()
// has succeeded.
Binding::Binding(Ref<SceneObject> target_, std::string component_name, std::string op_name,
                 Value arg_)
    : target(std::move(target_)),
      component(std::move(component_name)),
      op(std::move(op_name)),
      arg(std::move(arg_)) {}

std::string Binding::resolve(SceneObject* object, std::string_view path) {
    // Cleared first, so a failed resolve leaves the binding unresolved instead of still pointing
    // at the result of an earlier one.
    component_ = nullptr;
    op_ = nullptr;
    takesWidgetValue_ = false;
    if (!object) {
        if (path.empty())
            return "an existing target object";
        return "an existing target object (there is none at \"" + std::string(path) + "\")";
    }
    target = object;

    const TypeInfo* type = TypeRegistry::global().find(component);
    if (!type)
        return "a registered component type (\"" + component + "\" is not one)";
    Component* found = nullptr;
    for (const auto& c : object->components()) {
        // Components already marked destroyed are passed over, so a live one further down the list
        // can still be taken.
        if (!c->isDestroyed() && type->isInstance(*c)) {
            found = c.get();
            break;
        }
    }
    if (!found)
        return "an object with a " + component + " component";

    const OpInfo* info = type->op(op);
    if (!info)
        return "an operation of " + component + " (\"" + op + "\" is not one)";
    const ValueKind given = arg.kind();
    // With no argument given, an operation taking a float or bool is accepted here and gets its
    // value when the widget fires. An operation taking any other kind goes through accepts() with
    // None instead.
    const bool widgetValue =
        given == ValueKind::None && (info->arg == ValueKind::Float || info->arg == ValueKind::Bool);
    if (!widgetValue && !info->accepts(given)) {
        const std::string wanted =
            info->arg == ValueKind::None
                ? "no \"arg\""
                : "an \"arg\" of kind " + std::string(valueKindName(info->arg));
        const std::string was = given == ValueKind::None
                                    ? ""
                                    : " (was given " + std::string(valueKindName(given)) + ")";
        return wanted + " for " + component + "." + op + was;
    }
    // The cached fields are set only after every check has passed, so resolved() being true means
    // the lookup and the argument check succeeded. op_ is a bare pointer and relies on the
    // registered type information outliving the binding.
    component_ = found;
    op_ = info;
    takesWidgetValue_ = widgetValue;
    return {};
}

void Binding::invoke(const Value& widgetValue) const {
    // The component is fetched again on each call because it can go away after resolving, while
    // op_ stays set.
    Component* c = component_.get();
    if (!op_ || !c)
        throw NullReference("binding " + component + "." + op + " has no live target");
    op_->invoke(*c, takesWidgetValue_ ? widgetValue : arg);
}

namespace {

bool readString(const Json& j, std::string& out, FieldContext& ctx, const char* expected) {
    if (!j.is_string()) {
        ctx.fail(expected);
        return false;
    }
    out = j.get<std::string>();
    return true;
}

bool readArg(const Json& j, Value& out, FieldContext& ctx) {
    if (j.is_null()) {
        out = Value{};
    } else if (j.is_boolean()) {
        out = Value(j.get<bool>());
    } else if (j.is_number_integer()) {
        // Unsigned values are compared as uint64_t, since a huge one could turn negative as
        // int64_t and pass. For example, 3000000000 is above 2147483647 and is refused, not
        // wrapped.
        const bool fits =
            j.is_number_unsigned()
                ? j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                : j.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                      j.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!fits) {
            ctx.fail("a 32-bit integer");
            return false;
        }
        out = Value(static_cast<int32_t>(j.get<int64_t>()));
    } else if (j.is_number()) {
        // Integers were taken by the branch above, so 3 becomes an int and 3.0 a float. The
        // negated comparison also refuses NaN, and 1e39 fails because it is beyond the float
        // maximum of about 3.4e38.
        const double d = j.get<double>();
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) {
            ctx.fail("a number within float range");
            return false;
        }
        out = Value(static_cast<float>(d));
    } else if (j.is_string()) {
        out = Value(j.get<std::string>());
    } else {
        ctx.fail("null, a boolean, a number or a string");
        return false;
    }
    return true;
}

}  // namespace

void FieldCodec<Binding>::read(Binding& out, const nlohmann::json& j, FieldContext& ctx) {
    // Starts from an empty binding, so nothing of an earlier value survives, not even when the
    // JSON is refused.
    out = Binding{};
    if (!j.is_object())
        return ctx.fail("a binding {\"target\", \"component\", \"op\", optional \"arg\"}");
    std::string path;
    bool ok = true, hasTarget = false, hasComponent = false, hasOp = false;
    for (const auto& [key, value] : j.items()) {
        FieldPathScope at(ctx, key);
        if (key == "target") {
            hasTarget = readString(value, path, ctx, "an object path");
            ok = ok && hasTarget;
        } else if (key == "component") {
            hasComponent = readString(value, out.component, ctx, "a component type name");
            ok = ok && hasComponent;
        } else if (key == "op") {
            hasOp = readString(value, out.op, ctx, "an operation name");
            ok = ok && hasOp;
        } else if (key == "arg") {
            // readArg() stands on the left of && so that the argument is still read and checked
            // after another field has failed.
            ok = readArg(value, out.arg, ctx) && ok;
        } else {
            ctx.fail("a field of Binding: \"target\", \"component\", \"op\" or \"arg\"");
            ok = false;
        }
    }
    for (auto [present, name] :
         {std::pair{hasTarget, "target"}, {hasComponent, "component"}, {hasOp, "op"}}) {
        // A field that is there but has the wrong type was already reported in the loop. With
        // "op": 5, hasOp is false but find() succeeds, so no second message says it is missing.
        if (!present && j.find(name) == j.end()) {
            ctx.fail(std::string("a binding with \"") + name + "\"");
            ok = false;
        }
    }
    if (!ok)
        return;
    // The path is copied because it is a local, but the binding is captured by reference: it must
    // stay at the same address until the deferred call has run.
    ctx.defer(path, [&out, path](SceneObject* object) { return out.resolve(object, path); });
}

void raiseBindings(Component& widget, const std::vector<Binding>& list, const Value& widgetValue,
                   const char* event) {
    // The list can be a member of the widget, as a button's onClick is, so the loop tests self
    // before it touches list.size().
    const Ref<Component> self(&widget);
    // By index: a handler may change the list; then the rest of the new list runs.
    for (size_t i = 0; self && i < list.size(); ++i) {
        const Binding& b = list[i];
        Component* target = b.targetComponent();
        if (!b.resolved() || !target || target->isDestroyed()) {
            logWarning(widget.typeName(), " on \"", widget.object().path(), "\": ", event,
                       " handler ", b.component, ".", b.op,
                       b.resolved() ? " has lost its target" : " is not resolved");
            continue;
        }
        const OpInfo* op = b.operation();
        // Copied: the handler may drop the binding it was called through.
        const Value value = b.takesWidgetValue() ? widgetValue : b.arg;
        widget.world().guarded(*target, op->name.c_str(), [&] { op->invoke(*target, value); });
    }
}

bool widgetAccepts(Component& widget, bool interactable, const char* action) {
    const char* why = nullptr;
    // The first test that fails supplies the reason, so a disabled widget on an inactive object is
    // reported as inactive.
    if (widget.isDestroyed()) {
        why = "it is destroyed";
    } else if (!widget.object().activeInHierarchy()) {
        why = "its object is not active in the hierarchy";
    } else if (!widget.enabled()) {
        why = "it is disabled";
    } else if (!interactable) {
        why = "it is not interactable";
    }
    if (!why)
        return true;
    logWarning(widget.typeName(), " on \"", widget.object().path(), "\" ignored ", action, ": ",
               why);
    return false;
}

}  // namespace cb
