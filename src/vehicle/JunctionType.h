// On a junction trigger. `shouldTurn` is raised by the driving task whose leg uses this
// turn; the properties say where the turn goes and which arrow the turn-ahead sign shows.
#pragma once

#include "platform/core/component.h"
#include "vehicle/JunctionProperties.h"

namespace cb {

class JunctionType : public Component {
  public:
    bool shouldTurn = false;
    JunctionProperties m_junctionProperties;
    // Scene switch, off unless set: inside this trigger the player's turn choice picks the
    // branch (the junction rule) instead of the connection rule.
    bool usesTurnChoice = false;
};

}  // namespace cb
