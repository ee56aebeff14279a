// On each of the vehicle's spline followers. At a control point with a connection it
// moves the follower onto the joined spline chosen by the connection rule; it shows the
// turn-ahead sign in "TurnIndicator" zones and centres the turn slider when the follower
// leaves a junction trigger.
//
// The junction rule behind `isJunction` lets the player's choice pick the joined control
// point. Nothing in the game sets `isJunction`, so the connection rule alone decides; a
// level designer may switch it on (see OnCPReached).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "vehicle/JunctionProperties.h"
#include "vehicle/TurnDirection.h"

namespace cb {

class SplineFollower;
class TrainInputController;

class JunctionController : public Component {
  public:
    static constexpr int kLevelSecondBranch = 10;
    static constexpr int kLevelSecondBranchAtStart = 11;

    bool isJunction = false;
    // A copy of the junction's flag while inside a junction trigger.
    bool shouldTurn = false;
    // Written every frame by the vehicle from the turn slider.
    TurnDirection pressedTurnDirection = TurnDirection::none;
    // A copy of the junction's values while inside a junction trigger.
    JunctionProperties m_junctionType;
    Ref<TrainInputController> m_TrainInputController;
    std::vector<Ref<SplineFollower>> m_SplineControllers;
    int32_t currentLevel = 0;
    // Handed down from the driving task through the vehicle.
    bool followDirection = false;

    void onStart() override;
    void onTriggerEnter(TriggerVolume& other) override;
    void onTriggerLeave(TriggerVolume& other) override;

    // Clears `isJunction`; with `resetSlider` also centres the turn slider and forgets
    // the copied junction values. Always hides the turn-ahead sign.
    void Reset(bool resetSlider);
};

}  // namespace cb
