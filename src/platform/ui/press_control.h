// A control that is held down, like the brake pedal: press() when the finger goes down,
// release() when it comes up. press() takes the same checks as a button click (active,
// enabled, "interactable"; otherwise a warning and nothing) and calls "onPress"; release()
// of a held control always goes through, so a release is never lost, and calls
// "onRelease". Bindings that take the widget's value get true on press, false on release.
// A held control whose object is deactivated or which is disabled lets go by itself and
// calls "onRelease", so nothing stays held behind a hidden control.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/ui/binding.h"

namespace cb {

class PressControl : public Component {
  public:
    bool interactable = true;
    std::vector<Binding> onPress;
    std::vector<Binding> onRelease;

    // True when taken; pressing a held control or releasing a free one does nothing.
    bool press();
    bool release();
    bool isPressed() const { return pressed_; }

    void onDisable() override;

  private:
    bool pressed_ = false;
};

}  // namespace cb
