// On a driving task object: prepares the leg when the task becomes active. It hands the
// vehicle the route spline, optionally places the vehicle on it, shows the destination
// stop (and, with a DrivingTaskController beside it, readies the stop's parking zone and
// waiting passengers), switches on the simple-turn markers of the leg's sense and sets
// that sense on the vehicle, on the stop's parking group and on the body parts.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class GameController;
class Spline;
class TrainInputController;

class PlayerConfig : public Component {
  public:
    // Place the vehicle at `trainPosition`.
    bool hasPlayerStartingPoint = false;
    // This leg's route spline; may be unset.
    Ref<Spline> newSpline;
    // The trailing follower's position; the leading one goes 25 units further.
    float trainPosition = 0;
    Ref<TrainInputController> _trainInputController;
    // The destination stop, from 1.
    int32_t destBusTopNumber = 1;
    bool shouldHideOtherBusStops = false;
    Ref<GameController> _gameController;
    bool shouldReverse = false;
    // Handed on to the vehicle's connection choice.
    bool followDirection = false;

    void onEnable() override;
};

}  // namespace cb
