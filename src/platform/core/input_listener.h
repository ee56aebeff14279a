// Hears the input that reaches the game from outside its own frames: the player's widget
// actions (whether the widget takes them or not) and messages sent in from outside (a host
// activity, a script). A session recorder listens, to write what a player did as a script.
// The engine's own doings (a control let go because it was hidden, the desktop host's
// simulated answers) are not input: a replay does them again by itself.
#pragma once

#include <string_view>

namespace cb {

class Component;
class Value;

class InputListener {
  public:
    virtual ~InputListener() = default;
    virtual void clicked(const Component& button) = 0;
    // A press control pressed (`down`) or let go.
    virtual void pressed(const Component& control, bool down) = 0;
    virtual void dragged(const Component& slider, float value) = 0;
    virtual void messaged(std::string_view objectName, std::string_view op, const Value& arg) = 0;
};

}  // namespace cb
