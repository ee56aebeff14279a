// Quitting the app. The front-end installs an AppQuit on the world (Services::quit) and
// ends its loop after the frame in which a quit was asked for; the game asks through
// quitApp(world).
#pragma once

#include <string>
#include <string_view>

namespace cb {

class World;

class AppQuit {
  public:
    // Remembers the first reason given.
    void request(std::string_view why);
    bool requested() const { return requested_; }
    const std::string& reason() const { return reason_; }

  private:
    bool requested_ = false;
    std::string reason_;
};

// Asks the world's front-end to quit; with none installed the request is only logged.
void quitApp(World& world, std::string_view why);

}  // namespace cb
