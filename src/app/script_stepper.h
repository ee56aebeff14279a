// A script (see script.h) played a frame at a time; both front-ends play scripts with it,
// so a script runs the same frames headless and in the window.
//
// Input steps (click, press, release, slider, key, keyDown, keyUp, message) are input of a
// frame: they run in the frame's input phase, after the clock has advanced, and their
// handlers read that frame's time. A wait counts the frames that run while it waits; a
// `key` is held through one frame and let go in the input phase of the next. Steps that
// need no frame (a wait that is over, a dump, a condition that holds, a host setting) run
// as soon as they are reached, also between frames, so that a script ends with the last
// frame it asked for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "platform/core/world.h"

namespace cb {
class RecordingHost;
}

namespace cb::app {

class Engine;

class ScriptStepper : public FrameInput {
  public:
    ScriptStepper(std::vector<Step> steps, Engine& engine, RecordingHost& host);

    // Between frames: runs the steps up to the next input step or unfinished wait. False
    // once a step has failed; failure() then says which and why.
    bool settle();
    // The frame's input phase: lets go of a key held through the frame before, then runs
    // the steps due in this frame. A failed step stops the script; the frame goes on.
    void applyInput(World& world) override;
    // No step left (a key held by the last one is let go in the next frame, if any).
    bool done() const { return next_ >= steps_.size(); }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Also told of each scripted key going down (true) and up (false), for a front-end
    // whose keys do more than set Input (the window's HUD keys). Not told of keyDown and
    // keyUp steps, which are the game's Input only.
    std::function<void(const std::string& key, bool down)> onKey;
    // Each dump step's line for the event log.
    std::function<void(const nlohmann::json& line)> onDump;

  private:
    enum class Outcome { Done, Wait };
    void advance(bool inFrame);
    Outcome run(const Step& s, bool inFrame);
    bool holds(const Step& s) const;
    void fail(const std::string& what);
    nlohmann::json dump(const Step& s) const;

    std::vector<Step> steps_;
    Engine& engine_;
    RecordingHost& host_;
    size_t next_ = 0;
    long long waited_ = 0;  // frames run while the current step waits
    bool keyHeld_ = false;
    std::string heldKey_;
    std::string failure_;
};

}  // namespace cb::app
