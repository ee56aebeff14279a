/*
 * Tracks whether a control is held and pairs each accepted press with one release, whether that
 * comes from release() or from onDisable(). The shared pressed_ flag changes before the bindings
 * run, so handlers that call back in see the new state.
 */
#include "platform/ui/press_control.h"

#include "platform/core/input_listener.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/ui_focus.h"

namespace cb {

CB_REGISTER_COMPONENT(PressControl, b) {
    b.field("interactable", &PressControl::interactable);
    b.field("onPress", &PressControl::onPress);
    b.field("onRelease", &PressControl::onRelease);
}

bool PressControl::press() {
    if (InputListener* l = world().services().inputListener)
        l->pressed(*this, true);
    if (!widgetAccepts(*this, interactable, "a press"))
        return false;
    // Already held: the listener has heard of this press, but onPress does not fire twice.
    if (pressed_)
        return false;
    pressed_ = true;
    UiFocus::setCurrent(&object());
    raiseBindings(*this, onPress, Value(true), "onPress");
    return true;
}

bool PressControl::release() {
    if (!pressed_)
        return false;
    if (InputListener* l = world().services().inputListener)
        l->pressed(*this, false);
    pressed_ = false;
    raiseBindings(*this, onRelease, Value(false), "onRelease");
    return true;
}

void PressControl::onDisable() {
    if (!pressed_)
        return;
    // Cleared first, so a handler calling release() gets false and onRelease is not raised again.
    pressed_ = false;
    raiseBindings(*this, onRelease, Value(false), "onRelease");
}

}  // namespace cb
