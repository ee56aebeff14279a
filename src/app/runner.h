// The headless runner: `citybus run`. Fixed frames, deterministic for a seed and a script,
// a JSON-lines event log.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace cb::app {

struct RunOptions {
    std::string dataDir = "data";
    std::string storePath;             // resolved by the caller
    std::optional<std::string> scene;  // build index or name; build index 0 when unset
    std::optional<long long> frames;
    std::optional<double> seconds;
    std::optional<std::string> scriptFile;
    uint64_t seed = 1;
    bool reviewMode = false;
    double videoSeconds = 0;  // how long a rewarded video plays (real seconds)
    bool videosAvailable = true;
    bool allowUnsaved = false;  // go on when another game holds the store
};

// Runs the game headless, writing the event log to `log`. Returns the exit status:
// 0 success, 1 a failure during the run (bad scene, failed script step), 2 a bad script.
// A quit asked for by the game or the host ends the run after its frame, with status 0.
int runHeadless(const RunOptions& options, std::ostream& log);

}  // namespace cb::app
