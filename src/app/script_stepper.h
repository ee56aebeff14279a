// A script (see script.h) played a frame at a time, for a front-end that owns its frame
// loop (the window). Each step does what it does in the headless runner: actions take
// effect between frames, waits count frames, a key is held for one frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/script.h"

namespace cb {
class RecordingHost;
}

namespace cb::app {

class Engine;

class ScriptStepper {
  public:
    ScriptStepper(std::vector<Step> steps, Engine& engine, RecordingHost& host);

    // Runs the steps due before the coming frame. False once a step has failed; failure()
    // then says which and why.
    bool beforeFrame();
    bool done() const { return next_ >= steps_.size() && !keyHeld_; }
    const std::string& failure() const { return failure_; }

    // Also told of each scripted key going down (true) and up (false), for a front-end
    // whose keys do more than set Input (the window's HUD keys).
    std::function<void(const std::string& key, bool down)> onKey;

  private:
    // True when the step is finished and the next one may run before the same frame.
    bool run(const Step& s);
    bool holds(const Step& s) const;
    bool fail(const std::string& what);

    std::vector<Step> steps_;
    Engine& engine_;
    RecordingHost& host_;
    size_t next_ = 0;
    long long waited_ = 0;  // frames waited in the current step
    bool keyHeld_ = false;
    std::string heldKey_;
    std::string failure_;
};

}  // namespace cb::app
