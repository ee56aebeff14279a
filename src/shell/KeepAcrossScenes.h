// Marker: keeps its object alive across scene loads. Nothing else.
#pragma once

#include "platform/core/component.h"

namespace cb {

class KeepAcrossScenes : public Component {
  public:
    void onCreate() override;
};

}  // namespace cb
