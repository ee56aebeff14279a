/*
 * Runs a click from the input listener through the acceptance check to the focus change and the
 * onClick bindings.
 */
#include "platform/ui/button.h"

#include "platform/core/input_listener.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/ui_focus.h"

namespace cb {

Button::~Button() = default;

CB_REGISTER_COMPONENT(Button, b) {
    b.field("interactable", &Button::interactable);
    b.field("onClick", &Button::onClick);
}

bool Button::click() {
    // Told before the check, so the listener also hears of clicks that are then refused.
    if (InputListener* l = world().services().inputListener)
        l->clicked(*this);
    if (!widgetAccepts(*this, interactable, "a click"))
        return false;
    // Focus moves before the handlers run, so one that sets the focus elsewhere has the last word.
    UiFocus::setCurrent(&object());
    raiseBindings(*this, onClick, Value{}, "onClick");
    return true;
}

}  // namespace cb
