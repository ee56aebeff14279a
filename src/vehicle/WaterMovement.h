// Makes a water surface flow: scrolls its own material's main texture along the second
// texture axis at `scrollSpeed` texture lengths per second of game time.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class Renderer;

class WaterMovement : public Component {
  public:
    float scrollSpeed = 0.5f;
    // The renderer on this object, taken when the component starts.
    Ref<Renderer> rend;

    void onStart() override;
    void onUpdate() override;
};

}  // namespace cb
