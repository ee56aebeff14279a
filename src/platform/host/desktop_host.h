// The host on the desktop (window and headless runner). It records every call like
// RecordingHost (and can be told to fail them) and logs it through onCall (an info line
// unless the front-end hooks its own); besides:
//   - "showVideo": the video "plays" for `videoSeconds` of real time (0: it ends in the
//     input phase of the frame that asked when asked by input, else of the next frame),
//     then the host sends the video type's reward operation to the screen that asked, by
//     the message path the phone's host uses (sendMessage by object name and operation).
//     With videos unavailable it sends the no-reward operation instead. The host is part
//     of the game's frames (its video time is the clock's real time, which counts
//     frames), so a replay of a session reproduces its answers by itself.
//   - "exit": asks the app to quit (quitApp).
// The other methods only log. The screen is the active object carrying a component of
// the type the outcome names, looked up when the video ends (the host knows no game
// headers).
#pragma once

#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/host/host_bridge.h"

namespace cb {

struct DesktopHostOptions {
    double videoSeconds = 0;  // real seconds a rewarded video lasts
    bool videosAvailable = true;
};

// Where the end of a video of `type` goes: operation `reward` (watched) or `noReward`
// (not available) of the screen carrying a `component`.
struct VideoOutcome {
    std::string type;
    std::string component;
    std::string reward;
    std::string noReward;
};

// The game's video types: "coin" to the vehicle shop, "unlockLevel" to the level select.
const std::vector<VideoOutcome>& defaultVideoOutcomes();

class DesktopHost : public RecordingHost, public WorldSystem {
  public:
    explicit DesktopHost(DesktopHostOptions options = {},
                         std::vector<VideoOutcome> outcomes = defaultVideoOutcomes());
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Joins `world` as a system (videos end in its frames, "exit" quits it). Detach before
    // the world goes, or let the host go first.
    void attach(World& world);
    void detach();

    void call(std::string_view method, const std::optional<std::string>& arg) override;
    // Ends the videos that are due (the frame's input phase).
    void frameInput(World& world) override;

    const DesktopHostOptions& options() const { return options_; }
    void setOptions(const DesktopHostOptions& options) { options_ = options; }
    // Videos still playing.
    size_t playing() const { return playing_.size(); }

  private:
    struct Playing {
        std::string type;
        double endsAt;  // world real time
        bool watched;
    };
    void finish(World& world, const Playing& video);

    DesktopHostOptions options_;
    std::vector<VideoOutcome> outcomes_;
    std::vector<Playing> playing_;
    std::vector<Playing> due_;  // scratch for frameInput
    World* world_ = nullptr;
};

}  // namespace cb
