#include "app/runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/engine.h"
#include "app/event_log.h"
#include "app/script.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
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

class ScriptPlayer {
  public:
    ScriptPlayer(Engine& engine, RecordingHost& host, EventLog& log)
        : engine_(engine), host_(host), log_(log) {}

    void play(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            index_ = i;
            run(steps[i]);
        }
    }

    void frames(long long n) {
        for (long long k = 0; k < n; ++k)
            frame();
    }

    // One frame; the run stops after it when the app was asked to quit.
    void frame() {
        engine_.frame();
        // A run whose log is lost has nothing to show for itself: it stops.
        if (log_.failed())
            throw RunFailure("the event log cannot be written");
        // Play that cannot be saved is not played on as if it were.
        if (const std::string* failure = engine_.newStoreFailure())
            throw RunFailure("progress could not be saved (" + *failure + ")");
        if (engine_.quitRequested())
            throw QuitRun{};
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw RunFailure("step " + std::to_string(index_) + ": " + what);
    }

    SceneObject& object(const std::string& path) const {
        SceneObject* o = engine_.world().findPath(path);
        if (!o)
            fail("no object at \"" + path + "\"");
        return *o;
    }

    template <class W>
    W& widget(const std::string& path, const char* kind) const {
        W* w = object(path).getComponent<W>();
        if (!w)
            fail("\"" + path + "\" has no " + kind);
        return *w;
    }

    void run(const Step& s) {
        switch (s.kind) {
            case Step::Kind::Frames:
            case Step::Kind::Seconds:
                frames(s.frames);
                break;
            case Step::Kind::Click:
                widget<Button>(s.path, "button").click();
                break;
            case Step::Kind::Press:
                widget<PressControl>(s.path, "press control").press();
                break;
            case Step::Kind::Release:
                widget<PressControl>(s.path, "press control").release();
                break;
            case Step::Kind::Slider:
                widget<Slider>(s.path, "slider").drag(static_cast<float>(s.value));
                break;
            case Step::Kind::Key:
                engine_.input().pressKey(s.path);
                frame();
                engine_.input().releaseKey(s.path);
                break;
            case Step::Kind::Message:
                sendMessage(engine_.world(), s.object, s.op, s.arg);
                break;
            case Step::Kind::Until:
                waitUntil(s);
                break;
            case Step::Kind::Dump:
                dump(s);
                break;
            case Step::Kind::Host:
                host_.setFailing(s.fail);
                break;
        }
    }

    bool holds(const Step& s) const {
        SceneObject* o = engine_.world().findPath(s.path);
        if (!o)
            return false;
        if (s.condition == Step::Condition::Active)
            return o->activeInHierarchy();
        const TextLabel* label = o->getComponent<TextLabel>();
        return label && label->text == s.equals;
    }

    void waitUntil(const Step& s) {
        for (long long k = 0; k <= s.frames; ++k) {
            if (holds(s))
                return;
            if (k < s.frames)
                frame();
        }
        fail("timed out after " + Json(s.timeout).dump() + " s waiting for " +
             (s.condition == Step::Condition::Active
                  ? "\"" + s.path + "\" to be active"
                  : "\"" + s.path + "\" to read \"" + s.equals + "\""));
    }

    void dump(const Step& s) const {
        Json line;
        line["event"] = "dump";
        line["step"] = index_;
        for (const std::string& entry : s.dump) {
            if (entry == "store") {
                Json store = Json::object();
                for (const auto& [key, value] : engine_.store().entries()) {
                    std::visit([&, k = key](auto v) { store[k] = v; }, value);
                }
                line["store"] = store;
            } else if (entry == "scene") {
                line["scene"] = {{"index", engine_.scenes().activeSceneBuildIndex()},
                                 {"name", engine_.scenes().activeSceneName()}};
            } else if (entry == "timeScale") {
                line["timeScale"] = engine_.world().clock().timeScale();
            } else {
                const auto colon = entry.find(':');
                const std::string what = entry.substr(0, colon), path = entry.substr(colon + 1);
                SceneObject* o = engine_.world().findPath(path);
                Json answer = nullptr;
                if (o && what == "active") {
                    answer = o->activeInHierarchy();
                } else if (o && what == "text") {
                    if (const auto* t = o->getComponent<TextLabel>())
                        answer = t->text;
                } else if (o && what == "slider") {
                    if (const auto* sl = o->getComponent<Slider>())
                        answer = sl->value();
                }
                line[entry] = answer;
            }
        }
        log_.event(line);
    }

    Engine& engine_;
    RecordingHost& host_;
    EventLog& log_;
    size_t index_ = 0;
};

}  // namespace

int runHeadless(const RunOptions& options, std::ostream& out) {
    EventLog log(out);
    ScopedLogSink sink(log);

    std::vector<Step> steps;
    EngineConfig config;
    config.dataDir = options.dataDir;
    config.storePath = options.storePath;
    config.seed = options.seed;
    config.frameSeconds = 1.0 / 60;
    config.host.videoSeconds = options.videoSeconds;
    config.host.videosAvailable = options.videosAvailable;
    config.framePacedLoads = true;
    config.allowUnsaved = options.allowUnsaved;
    const double frameRate = 1.0 / config.frameSeconds;
    if (options.scriptFile) {
        try {
            steps = parseScriptFile(*options.scriptFile, frameRate);
        } catch (const ScriptError& e) {
            logError(e.what());
            return 2;
        }
    }

    // Given on the command line, review mode wins over the scene data's.
    AdController::reviewModeOverride =
        options.reviewMode ? std::optional<bool>(true) : std::nullopt;

    const auto logHostCall = [&log](const RecordingHost::Call& call) {
        Json line{{"event", "host"}, {"method", call.method}, {"args", Json::array()}};
        if (call.arg)
            line["args"].push_back(*call.arg);
        if (call.failed)
            line["failed"] = true;
        log.event(line);
    };

    int status = 0;
    try {
        Engine engine(config);
        RecordingHost& host = *engine.desktopHost();
        host.onCall = logHostCall;
        log.attach(&engine.world());
        // Detached before the engine goes: teardown lines must not read a dying clock.
        struct Detach {
            EventLog& log;
            ~Detach() { log.detach(); }
        } detach{log};
        engine.scenes().onSceneChanged = [&log](int index, const std::string& name) {
            log.event({{"event", "scene"}, {"index", index}, {"name", name}});
        };
        bool requested = false;
        if (!options.scene) {
            requested = engine.scenes().loadScene(0);
        } else {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(options.scene->c_str(), &end, 10);
            const bool numeric = !options.scene->empty() && *end == '\0' && errno == 0;
            requested = numeric ? (n >= 0 && n <= INT32_MAX &&
                                   engine.scenes().loadScene(static_cast<int>(n)))
                                : engine.scenes().loadScene(*options.scene);
        }
        if (!requested)
            throw RunFailure("the start scene could not be loaded");
        ScriptPlayer player(engine, host, log);
        try {
            player.frame();  // the load takes effect in this frame
            if (engine.scenes().activeSceneBuildIndex() < 0)
                throw RunFailure("the start scene could not be loaded");
            player.play(steps);
            long long extra = 0;
            if (options.frames)
                extra = *options.frames;
            else if (options.seconds)
                extra = secondsToFrames(*options.seconds, frameRate);
            else if (!options.scriptFile)
                extra = static_cast<long long>(10 * frameRate);
            player.frames(extra);
        } catch (const QuitRun&) {
            log.event({{"event", "quit"}, {"reason", engine.quit().reason()}});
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
