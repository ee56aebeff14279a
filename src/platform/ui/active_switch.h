// Shows and hides its own object from a binding, as a panel's open and close buttons do
// when no game component owns the panel:
//     {"type": "ActiveSwitch"}
//     "onClick": [{"target": "Canvas/Exit", "component": "ActiveSwitch", "op": "Show"}]
// Operations: Show(), Hide(), Toggle(), SetActive(bool).
#pragma once

#include "platform/core/component.h"

namespace cb {

class ActiveSwitch : public Component {
  public:
    ~ActiveSwitch() override;  // in the .cpp, with the registration
    void Show();
    void Hide();
    void Toggle();
    void SetActive(bool active);
};

}  // namespace cb
