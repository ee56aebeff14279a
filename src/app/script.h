// Scripted input for both front-ends: a JSON array of steps run in order, or an object
// {"seed": N, "scene": N|NAME, "steps": [...]} (what `citybus play --record` writes).
//   {"frames": N}  {"seconds": S}  {"click": PATH}  {"press": PATH}  {"release": PATH}
//   {"slider": PATH, "value": X}  {"key": NAME}  {"keyDown": NAME}  {"keyUp": NAME}
//   {"message": {"object": NAME, "op": NAME, "arg": optional}}
//   {"until": {"active": PATH} | {"text": PATH, "equals": S}, "timeout": S}
//   {"dump": ["store", "scene", "timeScale", "active:PATH", "text:PATH", "slider:PATH"]}
//   {"host": {"fail": BOOL}}
// The whole script is checked before the first frame runs; a bad step is reported with
// its index and what was expected.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/value.h"

namespace cb::app {

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Step {
    enum class Kind {
        Frames,
        Seconds,
        Click,
        Press,
        Release,
        Slider,
        Key,
        KeyDown,
        KeyUp,
        Message,
        Until,
        Dump,
        Host
    };
    Kind kind = Kind::Frames;
    long long frames = 0;    // Frames; Seconds and Until's timeout are converted to frames
    std::string path;        // Click, Press, Release, Slider, Until; Key, KeyDown, KeyUp: key name
    double value = 0;        // Slider
    std::string object, op;  // Message
    Value arg;               // Message
    enum class Condition { Active, TextEquals } condition = Condition::Active;  // Until
    std::string equals;                                                         // Until
    double timeout = 0;                                                         // Until
    std::vector<std::string> dump;                                              // Dump
    bool fail = false;                                                          // Host
};

// A script with what a recorded session started from.
struct Script {
    std::vector<Step> steps;
    std::optional<uint64_t> seed;
    std::optional<std::string> scene;  // build index or name
};

// Whole frames that cover `seconds` (rounded up).
long long secondsToFrames(double seconds, double frameRate);

// Parses a script; `frameRate` turns seconds into frames. Throws ScriptError.
Script parseScriptDocument(const nlohmann::json& script, double frameRate);
std::vector<Step> parseScript(const nlohmann::json& script, double frameRate);
Script parseScriptFile(const std::string& file, double frameRate);

}  // namespace cb::app
