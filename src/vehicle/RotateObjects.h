// On scenery whose descendants move along splines. Once every follower below is ready,
// and only in environment 2, turns each of `ObjectsToRotate` half a turn and hangs it
// under this object's first child, keeping its world pose. Acts once per start.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace cb {

class SceneObject;
class SplineFollower;

class RotateObjects : public Component {
  public:
    static constexpr int kRotatingEnvironment = 2;

    std::vector<Ref<SceneObject>> ObjectsToRotate;
    // Found among the descendants, inactive ones included, when the routine runs.
    std::vector<Ref<SplineFollower>> m_SplineControllers;

    void onStart() override;

  private:
    Routine startUp();
};

}  // namespace cb
