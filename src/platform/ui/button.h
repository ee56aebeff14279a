// A button. click() is what a tap does: when the button's object is active in the
// hierarchy, the button enabled and "interactable", it takes the focus and calls its
// "onClick" bindings in order; otherwise it logs a warning naming the object and does
// nothing. Clicks do not depend on game time, so they work while the game is paused.
//     {"type": "Button", "onClick": [{"target": "...", "component": "...", "op": "..."}]}
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/ui/binding.h"

namespace cb {

class Button : public Component {
  public:
    ~Button() override;  // in the .cpp, with the registration
    bool interactable = true;
    std::vector<Binding> onClick;

    // True when the click was taken.
    bool click();
};

}  // namespace cb
