// The game as a host activity runs it: the engine of one run, stepped by the host's game
// thread for the real time that has passed, and fed from any of the host's threads
// (reward messages, touches, the back key) through a bounded inbox.
//
// Threads. advance(), state() and the destructor belong to the game thread: the host
// calls them from one thread at a time (GameLib serialises them). post*(), pause(),
// resume() and resize() may come from any thread at any time.
//
// Frames. Logic frames are fixed (frameSeconds); advance(seconds) runs as many whole
// frames as the time covers, carrying the remainder, and at most kMaxFramesPerAdvance of
// them, so that a host thread that stalled does not make the game run behind for ever.
// The first frame loads the start scene. While paused no frame runs and no time builds
// up; what is posted meanwhile waits for the first frame after resume.
//
// Input. The inbox is applied in each frame's input phase, after the clock has moved and
// before a scene switch, as one of the world's systems: messages go through sendMessage (the path of a script's
// message steps and of the desktop host's rewards), touches through the window's widget
// layer (the same click, hold and drag rules as its mouse), keys through Input, each key
// held for the one frame it arrives in. Only one pointer is followed at a time: the first
// that goes down, until it goes up or is cancelled.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine.h"
#include "platform/host/host_inbox.h"
#include "platform/input/input.h"
#include "platform/window/ui_layer.h"

namespace cb::app {

struct HostedGameConfig {
    std::string dataDir = "data";
    std::string storePath;  // ":memory:" keeps nothing
    bool reviewMode = false;
    uint64_t seed = 1;
    size_t inboxCapacity = HostInbox::kDefaultCapacity;
};

class HostedGame : public WorldSystem {
  public:
    static constexpr double kFrameSeconds = 1.0 / 60;
    static constexpr int kMaxFramesPerAdvance = 10;

    // Opens the store and asks for the start scene (build index 0); host calls go to
    // `host`, which must outlive the game. Throws std::runtime_error naming what failed.
    HostedGame(const HostedGameConfig& config, HostBridge& host);
    ~HostedGame() override;
    HostedGame(const HostedGame&) = delete;
    HostedGame& operator=(const HostedGame&) = delete;

    // Game thread. Runs the frames that `seconds` (finite, not negative) of real time
    // add up to; returns how many ran. Throws std::invalid_argument for a bad duration.
    int advance(double seconds);
    // True once the game asked the app to quit (review mode's exit); no frame runs then.
    bool quitRequested() const { return engine_.quitRequested(); }

    // Any thread. False when the input was refused: the inbox is full, a key name is
    // unknown, a coordinate is not finite.
    bool postMessage(std::string object, std::string op, Value arg = {});
    bool postPointer(int32_t id, float x, float y, PointerPhase phase);
    bool postKey(std::string_view name);

    // Any thread.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool paused() const { return paused_; }
    // The surface the touches are measured on, in pixels; 1280 x 720 until told.
    // Refused (false) unless both sides are positive.
    bool resize(int32_t width, int32_t height);

    // Game thread. One entry of the runner's dump (see script.h: "store", "scene",
    // "timeScale", "active:PATH", "text:PATH", "slider:PATH") as JSON text, or
    // "widget:PATH": the rectangle the touches find the widget at on the surface,
    // {"rect": [x, y, w, h]} plus {"slider": [min, max]} for a slider; null when the
    // object is missing, inactive or no widget. Unknown entries throw
    // std::invalid_argument.
    std::string state(std::string_view entry);

    long long frames() const { return frames_; }
    Engine& engine() { return engine_; }
    HostInbox& inbox() { return inbox_; }

  private:
    void frameInput(World& world) override;
    void applyPointer(const HostInput& in);
    void gatherWidgets();

    HostInbox inbox_;
    Engine engine_;
    std::vector<HostInput> taken_;  // the frame's inbox, reused
    window::UiLayer ui_;
    std::array<bool, kKeyCount> held_{};  // keys pressed in the frame before
    std::optional<int32_t> pointer_;      // the pointer being followed
    std::atomic<bool> paused_ = false;
    std::atomic<int32_t> width_ = 1280, height_ = 720;
    double carried_ = 0;  // real time not yet run as a frame
    bool wasPaused_ = false;
    long long frames_ = 0;
};

}  // namespace cb::app
