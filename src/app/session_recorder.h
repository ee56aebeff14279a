// `citybus play --record FILE`: what the player did, written as a script (script.h) that
// `citybus run --script FILE` replays frame for frame on a copy of the store the session
// started with.
//
// The recorder listens to the world's input (widget actions, messages sent in from
// outside) and reads the keys of Input after each frame's input phase; each action is
// stamped with the frame whose input phase it came in. The script starts with the seed
// and the start scene and ends with the frames run after the last action, so the replay
// stops on the session's last frame. The first frame (the start scene's load) takes no
// input, in the window as headless. What the engine does by itself (the desktop host's
// answers, a control let go because it was hidden) is not recorded: the replay does it
// again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/input_listener.h"
#include "platform/input/input.h"

namespace cb {
class World;
class Component;
}  // namespace cb

namespace cb::app {

class SessionRecorder : public InputListener {
  public:
    // Listens to `world` until destroyed.
    SessionRecorder(World& world, Input& input, uint64_t seed, std::optional<std::string> scene);
    ~SessionRecorder() override;
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // At the end of a frame's input phase: the keys that went down or up in it.
    void captureKeys();

    // The script of the session so far.
    nlohmann::json script() const;
    // Writes script() to `file`; false with `why` when it cannot.
    bool write(const std::string& file, std::string& why) const;
    size_t actions() const { return actions_.size(); }

    void clicked(const Component& button) override;
    void pressed(const Component& control, bool down) override;
    void dragged(const Component& slider, float value) override;
    void messaged(std::string_view objectName, std::string_view op, const Value& arg) override;

  private:
    void add(nlohmann::json step);
    // The widget's path, warning once when it does not lead back to the widget.
    std::string pathOf(const Component& widget);

    World& world_;
    Input& input_;
    uint64_t seed_;
    std::optional<std::string> scene_;
    std::vector<std::pair<uint64_t, nlohmann::json>> actions_;  // (frame, step)
    std::array<bool, kKeyCount> held_{};
    std::set<std::string> ambiguous_;
};

}  // namespace cb::app
