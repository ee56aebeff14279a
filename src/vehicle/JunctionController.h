// On each of the vehicle's spline followers. At a control point with a connection it
// moves the follower onto the joined spline chosen by the connection rule; it shows the
// turn-ahead sign in "TurnIndicator" zones and centres the turn slider when the follower
// leaves a junction trigger.
//
// The junction rule behind `isJunction` lets the player's choice pick the joined control
// point. It is off in every level: `isJunction` is set only while the follower is inside
// a junction trigger whose JunctionType has `usesTurnChoice` switched on in the scene.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "vehicle/JunctionProperties.h"
#include "vehicle/TurnDirection.h"

namespace cb {

class ControlPointReached;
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

    // Listens to this object's follower. At a control point with a connection, moves the
    // follower onto a joined point: by the junction rule while `isJunction` is set,
    // otherwise by the connection rule. A connection with too few joined points for the
    // rule's choice takes the first one, with a warning.
    void OnCPReached(ControlPointReached& e);

    // The connection rule: the joined point to take (0 or 1), given the names of the
    // reached point and of the first joined point.
    static int connectionIndex(bool followDirection, int level, std::string_view reached,
                               std::string_view firstJoined);
    // The junction rule on the copied junction values and the current turn choice: the
    // joined point to take, or -1 when the choice is wrong (game over).
    int junctionIndex() const;
};

}  // namespace cb
