// `citybus play`: the game for a person. Opens the desktop window when there is a display
// (and --headless is not given); otherwise runs the game headless like `citybus run`.
//
// The window itself is linked only into the citybus program: it hands its front-end to
// setWindowFrontEnd() when the program starts, so that this library and every test
// program that does not want a window stay free of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cb::app {

// Every option of the command, parsed once.
struct PlayOptions {
    std::string dataDir = "data";
    std::string storePath;  // resolved from --store, the environment or the default
    // Unset: a recorded script's, else seed 1 and build index 0.
    std::optional<uint64_t> seed;
    std::optional<std::string> scene;       // build index or name
    std::optional<std::string> scriptFile;  // scripted input (see docs/script-format.md)
    std::optional<std::string> recordFile;  // the session's input, written as a script
    std::optional<std::string> logFile;     // the event log (see docs/event-log.md)
    std::optional<std::string> screenshot;  // PNG written after `after` seconds, then exit
    double after = 0;
    std::optional<double> seconds;  // stop after this long (headless default: 10)
    double speed = 1;               // game seconds a real second, in the window
    bool headless = false;
    int width = 1280, height = 720;  // the window's size at start (--size WxH)
    bool fullscreen = false;
    // Multisampling of the world in the window: 0 (none), 2, 4 or 8; -1 for the window's
    // choice (4 on a graphics card, none on a software renderer).
    int samples = -1;
    bool reviewMode = false;
    bool stats = false;  // print frame rate and logic time per frame at the end
    // In the window: print the frames a second and each frame's render and logic times
    // (mean, median, 95th percentile, most) over the whole session at the end.
    bool frameStats = false;
    bool unsaved = false;  // play on without saving when another game holds the store
    bool verbose = false;  // the window shows every log line on the terminal, not only problems

    // The autopilot (see autoplay.h).
    bool autoplay = false;
    std::optional<std::string> levels;  // "A-B"
};

// Where the window writes the game's log: citybus.log beside the store; empty for a store
// in memory.
std::string windowLogPath(const std::string& storePath);

// Reads the command's arguments; throws UsageError.
PlayOptions parsePlayOptions(const std::vector<std::string>& args);

// The command: returns the exit status (0 success, 1 a failure during the run, 2 bad
// options).
int runPlay(const std::vector<std::string>& args);

extern const char* const kPlayUsage;

// What a window front-end answers when it cannot open a window; play then runs headless.
constexpr int kNoWindow = -1;
using WindowFrontEnd = int (*)(const PlayOptions& options);
void setWindowFrontEnd(WindowFrontEnd frontEnd);

}  // namespace cb::app
