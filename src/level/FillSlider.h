// On the fill image of a slider: draws the slider's filled part as the image's fill amount.
#pragma once

#include "platform/core/component.h"

namespace cb {

class FillSlider : public Component {
  public:
    // Bound to the slider's value-changed event: fill = value / maximum value.
    void setFillValue();
};

}  // namespace cb
