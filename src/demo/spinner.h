// A demo component: turns its object about the vertical axis and logs each full turn.
#pragma once

#include "platform/core/component.h"

namespace cb::demo {

class Spinner : public Component {
  public:
    float degreesPerSecond = 90;

    void onUpdate() override;
    void Reverse() { degreesPerSecond = -degreesPerSecond; }

  private:
    float turned_ = 0;
};

}  // namespace cb::demo
