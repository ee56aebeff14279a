// Small pieces shared by the task set-ups.
#pragma once

#include <string_view>

#include "platform/core/handle.h"

namespace cb {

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

}  // namespace task_setup
}  // namespace cb
