#include "app/runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/engine.h"
#include "app/event_log.h"
#include "app/script.h"
#include "app/script_stepper.h"
#include "app/session_recorder.h"
#include "platform/core/log.h"
#include "platform/host/host_bridge.h"
#include "platform/scenes/scene_manager.h"
#include "shell/AdController.h"

namespace cb::app {
namespace {

using Json = nlohmann::json;

class RunFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The app was asked to quit: the run ends after the frame that asked.
struct QuitRun {};

// A frame's input headless: the script's steps that are due, and the keys they left for
// a recording.
class RunInput : public FrameInput {
  public:
    RunInput(ScriptStepper& script, SessionRecorder* recorder)
        : script(script), recorder_(recorder) {}
    void applyInput(World& world) override {
        script.applyInput(world);
        if (recorder_)
            recorder_->captureKeys();
    }
    ScriptStepper& script;

  private:
    SessionRecorder* recorder_;
};

// After each frame: a run whose log is lost has nothing to show for itself, and play
// that cannot be saved is not played on as if it were; both stop the run.
void checkFrame(Engine& engine, const EventLog& log) {
    if (log.failed())
        throw RunFailure("the event log cannot be written");
    if (const std::string* failure = engine.newStoreFailure())
        throw RunFailure("progress could not be saved (" + *failure + ")");
}

// One frame with the script's input; the run stops after it when the app was asked to
// quit or a step failed.
void frame(Engine& engine, RunInput& input, const EventLog& log) {
    engine.frame(&input);
    checkFrame(engine, log);
    if (engine.quitRequested())
        throw QuitRun{};
    if (input.script.failed())
        throw RunFailure(input.script.failure());
}

}  // namespace

void logEngineEvents(Engine& engine, EventLog& log) {
    if (DesktopHost* host = engine.desktopHost()) {
        host->onCall = [&log](const RecordingHost::Call& call) {
            Json line{{"event", "host"}, {"method", call.method}, {"args", Json::array()}};
            if (call.arg)
                line["args"].push_back(*call.arg);
            if (call.failed)
                line["failed"] = true;
            log.event(line);
        };
    }
    engine.scenes().onSceneChanged = [&log](int index, const std::string& name) {
        log.event({{"event", "scene"}, {"index", index}, {"name", name}});
    };
}

bool loadStartScene(SceneManager& scenes, const std::optional<std::string>& scene) {
    if (!scene)
        return scenes.loadScene(0);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(scene->c_str(), &end, 10);
    const bool numeric = !scene->empty() && *end == '\0' && errno == 0;
    if (numeric)
        return n >= 0 && n <= INT32_MAX && scenes.loadScene(static_cast<int>(n));
    return scenes.loadScene(*scene);
}

int runHeadless(const RunOptions& options, std::ostream& out) {
    EventLog log(out);
    ScopedLogSink sink(log);

    Script script;
    EngineConfig config;
    config.dataDir = options.dataDir;
    config.storePath = options.storePath;
    config.frameSeconds = 1.0 / 60;
    config.host.videoSeconds = options.videoSeconds;
    config.host.videosAvailable = options.videosAvailable;
    config.framePacedLoads = true;
    config.allowUnsaved = options.allowUnsaved;
    const double frameRate = 1.0 / config.frameSeconds;
    if (options.scriptFile) {
        try {
            script = parseScriptFile(*options.scriptFile, frameRate);
        } catch (const ScriptError& e) {
            logError(e.what());
            return 2;
        }
    }
    // A recorded session says what it started from; the command line overrides it.
    config.seed = options.seed.value_or(script.seed.value_or(1));
    const std::optional<std::string> startScene = options.scene ? options.scene : script.scene;

    // Given on the command line, review mode wins over the scene data's.
    AdController::reviewModeOverride =
        options.reviewMode ? std::optional<bool>(true) : std::nullopt;

    int status = 0;
    try {
        Engine engine(config);
        RecordingHost& host = *engine.desktopHost();
        log.attach(&engine.world());
        logEngineEvents(engine, log);
        // Detached before the engine goes: teardown lines must not read a dying clock.
        struct Detach {
            EventLog& log;
            ~Detach() { log.detach(); }
        } detach{log};
        if (!loadStartScene(engine.scenes(), startScene))
            throw RunFailure("the start scene could not be loaded");
        ScriptStepper stepper(std::move(script.steps), engine, host);
        stepper.onDump = [&log](const Json& line) { log.event(line); };
        std::optional<SessionRecorder> recorder;
        if (options.recordFile)
            recorder.emplace(engine.world(), engine.input(), config.seed, startScene);
        RunInput input(stepper, recorder ? &*recorder : nullptr);
        try {
            // The load takes effect in the first frame; the script's input starts after it.
            engine.frame();
            checkFrame(engine, log);
            if (engine.quitRequested())
                throw QuitRun{};
            if (engine.scenes().activeSceneBuildIndex() < 0)
                throw RunFailure("the start scene could not be loaded");
            while (true) {
                if (!stepper.settle())
                    throw RunFailure(stepper.failure());
                if (stepper.done())
                    break;
                frame(engine, input, log);
            }
            long long extra = 0;
            if (options.frames)
                extra = *options.frames;
            else if (options.seconds)
                extra = secondsToFrames(*options.seconds, frameRate);
            else if (!options.scriptFile)
                extra = static_cast<long long>(10 * frameRate);
            for (long long k = 0; k < extra; ++k)
                frame(engine, input, log);
        } catch (const QuitRun&) {
            log.event({{"event", "quit"}, {"reason", engine.quit().reason()}});
        }
        if (recorder) {
            std::string why;
            if (!recorder->write(*options.recordFile, why))
                throw RunFailure(why);
        }
    } catch (const std::exception& e) {
        logError(e.what());
        status = 1;
    }
    log.event({{"event", "end"}, {"frames", log.frame()}, {"t", log.time()}, {"status", status}});
    if (log.failed()) {
        // Said where it can still be read.
        std::cerr << "citybus run: the event log could not be written (" << std::strerror(errno)
                  << "); the run's output is incomplete\n";
        return 1;
    }
    return status;
}

}  // namespace cb::app
