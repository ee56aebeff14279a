// The headless runner: `citybus run`. Fixed frames, deterministic for a seed and a script,
// a JSON-lines event log.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace cb {
class SceneManager;
}

namespace cb::app {

class Engine;
class EventLog;

struct RunOptions {
    std::string dataDir = "data";
    std::string storePath;             // resolved by the caller
    std::optional<std::string> scene;  // build index or name; build index 0 when unset
    std::optional<long long> frames;
    std::optional<double> seconds;
    std::optional<std::string> scriptFile;
    // Unset: a recorded script's seed, else 1; a script's start scene also applies when
    // `scene` is unset.
    std::optional<uint64_t> seed;
    bool reviewMode = false;
    double videoSeconds = 0;  // how long a rewarded video plays (real seconds)
    bool videosAvailable = true;
    bool allowUnsaved = false;  // go on when another game holds the store
    std::optional<std::string> recordFile;  // the run's input, written as a script
};

// Runs the game headless, writing the event log to `log`. Returns the exit status:
// 0 success, 1 a failure during the run (bad scene, failed script step), 2 a bad script.
// A quit asked for by the game or the host ends the run after its frame, with status 0.
int runHeadless(const RunOptions& options, std::ostream& log);

// Writes the engine's host calls and scene changes to `log`, as the runner's lines.
void logEngineEvents(Engine& engine, EventLog& log);

// Asks for the start scene: a build index or a name, build index 0 when unset. False when
// there is no such scene.
bool loadStartScene(SceneManager& scenes, const std::optional<std::string>& scene);

}  // namespace cb::app
