// A binding: what a widget calls when it is used, set in scene data.
//
//     {"target": "Canvas/HUD/Manager", "component": "LevelsUIManager", "op": "btnEvents", "arg": 3}
//
// The target object path, the component type and the operation are resolved once, when the
// scene is loaded (after all of its objects exist): the object must exist, the type must be
// registered and present on the object (its first instance is taken), the operation must
// exist and take the argument given ("arg": an int, float, string or bool; omitted or null:
// none). Any mismatch fails the load with what was expected. Invoking then needs no lookups.
//
// The widget's value: a binding without "arg" to an operation that takes a float or a bool
// receives the widget's own value when it fires: a slider passes its value (float), a press
// control passes true on press and false on release (bool). A button has no value, so such
// a binding on a button fails when clicked, with an error in the log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/field_codec.h"
#include "platform/core/handle.h"
#include "platform/core/value.h"

namespace cb {

class Component;
class SceneObject;
struct OpInfo;

class Binding {
  public:
    Binding() = default;
    Binding(Ref<SceneObject> target, std::string component, std::string op, Value arg = {});

    Ref<SceneObject> target;
    std::string component;  // registered type name
    std::string op;
    Value arg;  // none: no argument given

    // Resolves against `targetObject` (the object at the target path, or nullptr when there
    // is none; `path` names it in messages). Returns an empty string on success, otherwise
    // what was expected.
    std::string resolve(SceneObject* targetObject, std::string_view path = {});
    // Resolves against the `target` field.
    std::string resolve() { return resolve(target.get()); }

    bool resolved() const { return op_ != nullptr; }
    // The resolved component, or nullptr (unresolved, or destroyed since).
    Component* targetComponent() const { return component_.get(); }
    const OpInfo* operation() const { return op_; }
    // The operation takes the widget's value (see above).
    bool takesWidgetValue() const { return takesWidgetValue_; }

    // Calls the operation with `arg`, or with `widgetValue` when it takes the widget's value.
    // Throws NullReference when unresolved or the target is gone, std::invalid_argument when
    // the value does not fit.
    void invoke(const Value& widgetValue = {}) const;

  private:
    Ref<Component> component_;
    const OpInfo* op_ = nullptr;
    bool takesWidgetValue_ = false;
};

template <>
struct FieldCodec<Binding> {
    static void read(Binding& out, const nlohmann::json& j, FieldContext& ctx);
};

// Calls every binding of `list` in order for `widget`. Each runs guarded: one that throws
// is logged (by its target) and the rest still run; one whose target is gone is skipped
// with a warning. Stops early if a handler destroys the widget.
void raiseBindings(Component& widget, const std::vector<Binding>& list, const Value& widgetValue,
                   const char* event);

// Whether a widget takes a user action now: its object is active in the hierarchy, the
// component enabled and `interactable` set. Otherwise logs a warning naming the object and
// the reason, and answers false.
bool widgetAccepts(Component& widget, bool interactable, const char* action);

}  // namespace cb
