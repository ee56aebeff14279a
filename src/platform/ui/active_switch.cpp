/*
 * Lets scene bindings show, hide or flip the object that carries the component. The named
 * operations all end in SetActive, which passes the wanted state to the object.
 */
#include "platform/ui/active_switch.h"

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

ActiveSwitch::~ActiveSwitch() = default;

CB_REGISTER_COMPONENT(ActiveSwitch, b) {
    b.op("Show", &ActiveSwitch::Show);
    b.op("Hide", &ActiveSwitch::Hide);
    b.op("Toggle", &ActiveSwitch::Toggle);
    b.op("SetActive", &ActiveSwitch::SetActive);
}

void ActiveSwitch::Show() {
    SetActive(true);
}

void ActiveSwitch::Hide() {
    SetActive(false);
}

void ActiveSwitch::Toggle() {
    // Tests activeSelf(), not activeInHierarchy(), and asks for the opposite.
    SetActive(!object().activeSelf());
}

void ActiveSwitch::SetActive(bool active) {
    object().setActive(active);
}

}  // namespace cb
