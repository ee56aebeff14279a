// The loading scene's component: loads the scene after it in the build list in the
// background and lets the engine switch to it once it is ready. This move does not go
// through the scene controller: no log line, no page-change call, SceneNumber unchanged.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace cb {

class SceneObject;
class LoadOperation;

class LoadingController : public Component {
  public:
    // The vehicle shown while loading; only looked at.
    Ref<SceneObject> trainTransform;
    // The running background load.
    std::shared_ptr<LoadOperation> async;

    void onStart() override;

  private:
    Routine loadNextScene();
};

}  // namespace cb
