// The objective panel of the chosen level, and a loading panel that shows one of its
// children at random.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class ObjectiveManager : public Component {
  public:
    // Exactly one child is shown at a time.
    Ref<SceneObject> LoadingScreenUI;
    // Child n-1 describes the objective of level n.
    Ref<SceneObject> ObjectiveUI;

    void onStart() override;
    // Shows `objectUI` with only its child at position `levelNo` (from 1).
    void LockObjects(SceneObject& objectUI, int32_t levelNo);
    // The objective panel's confirm button.
    void ok();
};

}  // namespace cb
