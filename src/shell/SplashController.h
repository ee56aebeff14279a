// The splash scene's only behaviour: moves on to the next scene a fixed time after it
// starts, through the scene controller.
#pragma once

#include "platform/core/component.h"

namespace cb {

class SplashController : public Component {
  public:
    static constexpr double kDelaySeconds = 6.0;  // game seconds

    void onStart() override;
    void gotoNextScene();
};

}  // namespace cb
