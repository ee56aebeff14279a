// Small pieces shared by the task set-ups.
#pragma once

#include <string_view>

#include "platform/core/handle.h"

namespace cb {

class BusStopManager;
class GameController;
class SceneObject;
class VehicleCameraController;
class World;

namespace task_setup {

// Shows or hides a HUD object; an unset one is logged by its field name.
void setActive(const Ref<SceneObject>& object, bool active, std::string_view field);

// The vehicle camera on the main camera, else the one the GameController holds;
// nullptr with an error when there is none.
VehicleCameraController* vehicleCamera(World& world, const GameController& game);

// The stop manager of the environment that the level holding task object `task` is set
// in, found from the scene data alone (for data checks, when nothing runs); nullptr when
// the task is not under a level or the data does not lead to one.
const BusStopManager* stopsOfLevel(const SceneObject& task);

}  // namespace task_setup
}  // namespace cb
