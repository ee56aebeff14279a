// On each of the vehicle's spline followers: checks the turn choice at simple-turn
// markers and shows the turn-ahead sign in "SimpleTurn" indicator zones. A wrong choice
// ends the level with the game-over screen. One second after a follower leaves a marker
// the turn slider is centred again.
#pragma once

#include "platform/core/component.h"
#include "vehicle/TurnDirection.h"

namespace cb {

class SimpleTurnController : public Component {
  public:
    static constexpr double kResetDelay = 1.0;

    // Written every frame by the vehicle from the turn slider.
    TurnDirection pressedTurnDirection = TurnDirection::none;
    // What the last marker entered required.
    TurnDirection m_turnDirection = TurnDirection::none;

    void onStart() override;
    void onTriggerEnter(TriggerVolume& other) override;
    void onTriggerLeave(TriggerVolume& other) override;

    // With `resetSlider`: centres the turn slider and forgets the marker's requirement.
    // Always hides the turn-ahead sign.
    void Reset(bool resetSlider);
    // Reset(true); the form the delayed reset calls by name.
    void Reset() { Reset(true); }
};

}  // namespace cb
