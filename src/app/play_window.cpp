// The window front-end of `citybus play`. Compiled into the citybus program only (see
// src/CMakeLists.txt), it hands itself to play.cpp when the program starts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <time.h>

#include <nlohmann/json.hpp>

#include "app/engine.h"
#include "app/event_log.h"
#include "app/frame_stats.h"
#include "app/play.h"
#include "app/runner.h"
#include "app/script.h"
#include "app/script_stepper.h"
#include "app/session_recorder.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/asset.h"
#include "platform/core/frame_accumulator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/host_bridge.h"
#include "platform/input/input.h"
#include "platform/scenes/data_dir.h"
#include "platform/scenes/json_text.h"
#include "platform/window/audio_mix.h"
#include "platform/window/game_window.h"
#include "shell/AdController.h"

namespace cb::app {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Processor seconds used so far by all the program's threads, or by the calling one.
double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Every non-ASCII character of the strings in the data's JSON files, so that the font
// carries whatever the scenes write.
void collectText(const nlohmann::json& j, std::string& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        for (unsigned char c : s) {
            if (c >= 0x80) {
                out += s;
                out += ' ';
                break;
            }
        }
    } else if (j.is_structured()) {
        for (const auto& v : j)
            collectText(v, out);
    }
}

std::string dataText(const std::string& dataDir) {
    std::string text;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dataDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json")
            continue;
        // Read as the loader reads: bounded in size and nesting, so the walk below
        // cannot run out of stack on a hostile file.
        const DataDir folder(dataDir);
        std::string bytes;
        nlohmann::json j;
        std::string why;
        const std::string name =
            std::filesystem::relative(it->path(), dataDir, ec).generic_string();
        if (!ec && folder.read(name, bytes, nullptr) && parseJsonText(bytes, j, why))
            collectText(j, text);
    }
    return text;
}

// The path of `o` from its root, for tests that name what they look for.
std::string objectPath(const SceneObject& o) {
    return o.parent() ? objectPath(*o.parent()) + "/" + o.name() : o.name();
}

// Beside a screenshot: the labels it shows, for tests that look for their glyphs, and the
// widgets a player can press (buttons, press controls, sliders), each with its rectangle
// and whether it can be reached (no blocking panel over it).
bool writeLabels(const std::string& file, const window::UiLayer& ui) {
    std::vector<window::UiLayer::LabelShown> labels;
    ui.labels(labels);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& l : labels) {
        out.push_back({{"text", *l.text},
                       {"rect", {l.rect.x, l.rect.y, l.rect.width, l.rect.height}},
                       {"covered", l.covered}});
    }
    for (const window::UiItem& it : ui.items()) {
        if (!it.interactive())
            continue;
        const Rect& r = it.shown;
        out.push_back({{"widget", objectPath(*it.object)},
                       {"rect", {r.x, r.y, r.width, r.height}},
                       {"reachable", ui.reachable(it)}});
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    f.close();  // a write error may only show when the last bytes go out
    if (!f) {
        logError("screenshot: cannot write \"", file, "\"");
        return false;
    }
    return true;
}

// Beside a screenshot: what each named object drawn covers of the picture in sight (the
// widgets over it taken off), from the object pass, for tests that check what a player
// sees.
bool writeObjects(const std::string& file, const window::GameWindow& win, int width, int height) {
    nlohmann::json objects = nlohmann::json::array();
    const double all = std::max(1.0, static_cast<double>(width) * height);
    for (const window::ObjectCoverage& c : win.coverage()) {
        objects.push_back({{"path", c.path},
                           {"model", c.model},
                           {"pixels", c.pixels},
                           {"hidden", c.hidden},
                           {"share", static_cast<double>(c.pixels) / all},
                           {"centre", {c.centre[0], c.centre[1]}},
                           {"box", {c.box[0], c.box[1], c.box[2], c.box[3]}}});
    }
    const nlohmann::json out = {{"width", width},
                                {"height", height},
                                {"interface", win.interfacePixels()},
                                {"objects", objects}};
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << out.dump(1) << '\n';
    if (!f) {
        logError("screenshot: cannot write \"", file, "\"");
        return false;
    }
    return true;
}

struct Stats {
    long long frames = 0, logicFrames = 0;
    double logicSeconds = 0, logicMax = 0, renderSeconds = 0;
    double wallSeconds = 0;
    int drawCalls = 0;

    void print(std::ostream& out) const {
        const double n = frames > 0 ? static_cast<double>(frames) : 1;
        const double logic = logicFrames > 0 ? static_cast<double>(logicFrames) : 1;
        out << "frames " << frames << ", " << (wallSeconds > 0 ? frames / wallSeconds : 0)
            << " frames a second; logic frames " << logicFrames << ", "
            << 1000 * logicSeconds / logic << " ms each (most " << 1000 * logicMax
            << " ms); render " << 1000 * renderSeconds / n << " ms a frame; " << drawCalls
            << " draw calls\n";
    }
};

// The game's log while the window runs: every line into the log file, and on the terminal
// the warnings and errors (every line with --verbose), so a frame's info lines do not
// flood it.
class WindowLog : public LogSink {
  public:
    WindowLog(const std::string& file, bool verbose) : verbose_(verbose) {
        if (file.empty())
            return;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        file_.open(file, std::ios::binary | std::ios::trunc);
        if (!file_)
            std::cerr << "citybus play: cannot write the log file \"" << file << "\"\n";
    }
    void write(LogLevel level, std::string_view message) override {
        const std::string_view name = logLevelName(level);
        if (file_) {
            file_ << '[' << name << "] " << message << '\n';
            if (level != LogLevel::Info)
                file_.flush();
        }
        if (verbose_ || level != LogLevel::Info)
            std::cerr << '[' << name << "] " << message << '\n';
    }

  private:
    std::ofstream file_;
    bool verbose_;
};

// The input of one logic frame in the window: the window's events, the script's steps
// that are due and, when recording, the keys they left.
class WindowInput : public FrameInput {
  public:
    WindowInput(window::GameWindow& window, Engine& engine, ScriptStepper& script,
                SessionRecorder* recorder)
        : window_(window), engine_(engine), script_(script), recorder_(recorder) {}
    void applyInput(World& world) override {
        // The script first: its keys come in as the keyboard's events, taken just after.
        script_.applyInput(world);
        if (!window_.pollEvents(world, engine_.input(),
                                static_cast<float>(FrameAccumulator::kFrameSeconds)))
            open = false;
        if (recorder_)
            recorder_->captureKeys();
    }
    bool open = true;

  private:
    window::GameWindow& window_;
    Engine& engine_;
    ScriptStepper& script_;
    SessionRecorder* recorder_;
};

int runWindowed(const PlayOptions& o) {
    const DataDir data(o.dataDir);
    window::WindowConfig wc;
    wc.data = &data;
    wc.extraGlyphs = dataText(o.dataDir);
    wc.width = o.width;
    wc.height = o.height;
    wc.fullscreen = o.fullscreen;
    wc.samples = o.samples < 0 ? window::WindowConfig::kAutoSamples : o.samples;
    std::string why;
    // Declared before the engine: the audio sources tell the window's mixer as they go.
    std::unique_ptr<window::GameWindow> win = window::GameWindow::open(wc, why);
    if (!win) {
        std::cerr << "citybus play: " << why << "\n";
        return kNoWindow;
    }
    WindowLog windowLog(windowLogPath(o.storePath), o.verbose);
    ScopedLogSink logToFile(windowLog);
    // The logic runs the headless runner's frames whatever the display's rate; the
    // display draws in between.
    const double logicRate = 1 / FrameAccumulator::kFrameSeconds;
    const double displayRate = std::clamp(win->refreshRate(), 30.0, 240.0);
    Script script;
    if (o.scriptFile) {
        try {
            script = parseScriptFile(*o.scriptFile, logicRate);
        } catch (const ScriptError& e) {
            logError(e.what());
            return 2;
        }
    }
    std::optional<std::ofstream> logOut;
    if (o.logFile) {
        logOut.emplace(*o.logFile, std::ios::binary | std::ios::trunc);
        if (!*logOut) {
            std::cerr << "citybus play: cannot write the log file \"" << *o.logFile << "\"\n";
            return 2;
        }
    }
    if (o.recordFile && !std::ofstream(*o.recordFile, std::ios::binary | std::ios::app)) {
        std::cerr << "citybus play: cannot write the recording \"" << *o.recordFile << "\"\n";
        return 2;
    }
    std::optional<EventLog> log;
    std::optional<ScopedLogSink> sink;
    if (logOut) {
        log.emplace(*logOut);
        sink.emplace(*log);
    }
    AdController::reviewModeOverride = o.reviewMode ? std::optional<bool>(true) : std::nullopt;

    int status = 0;
    Stats stats;
    std::optional<FrameStats> frameStats;
    if (o.frameStats)
        frameStats.emplace();
    try {
        EngineConfig config;
        config.dataDir = o.dataDir;
        config.storePath = o.storePath;
        // A recorded session says what it started from; the command line overrides it.
        config.seed = o.seed.value_or(script.seed.value_or(1));
        const std::optional<std::string> startScene = o.scene ? o.scene : script.scene;
        config.frameSeconds = FrameAccumulator::kFrameSeconds;
        // Loads land on the same frame as headless, so a session replays frame for frame.
        config.framePacedLoads = true;
        // A person plays: pages open in the system's browser; the desktop host plays the
        // rewarded videos and quits on "exit".
        config.openUrls = true;
        config.allowUnsaved = o.unsaved;
        Engine engine(config);
        const SettingsStore& store = engine.store();
        if (store.isReadOnly() || store.inUse())
            win->setNotice(store.inUse() ? "Another game holds the progress: nothing is saved"
                                         : "The progress file is read-only: nothing is saved");
        RecordingHost& host = *engine.desktopHost();
        engine.world().services().audio = win->audio();
        if (log) {
            log->attach(&engine.world());
            logEngineEvents(engine, *log);
        }
        // Detached before the engine goes: teardown lines must not read a dying clock.
        struct Detach {
            std::optional<EventLog>& log;
            ~Detach() {
                if (log)
                    log->detach();
            }
        } detach{log};

        // A scene's sounds are made when it arrives, not on their first play mid-game.
        engine.scenes().onSceneChanged = [&engine, &win, &frameStats,
                                          logged = engine.scenes().onSceneChanged](
                                             int index, const std::string& name) {
            if (logged)
                logged(index, name);
            if (frameStats)
                frameStats->enterScene(name);
            World& world = engine.world();
            if (!win->audio())
                return;
            for (int handle : {world.activeScene(), World::kPersistentScene}) {
                const World::SceneInfo* scene = world.scene(handle);
                if (!scene)
                    continue;
                for (const std::shared_ptr<Asset>& asset : scene->assets) {
                    if (const auto* clip = dynamic_cast<const AudioClip*>(asset.get()))
                        win->audio()->prepare(*clip);
                }
            }
        };
        if (!loadStartScene(engine.scenes(), startScene))
            throw std::runtime_error("the start scene could not be loaded");
        ScriptStepper stepper(std::move(script.steps), engine, host);
        // A scripted key takes the keyboard's way: an SDL event, the HUD keys, Input.
        stepper.onKey = [&win](const std::string& name, bool down) {
            if (auto key = keyFromName(name); key && !win->pushKey(*key, down))
                down ? win->keys().keyDown(*key) : win->keys().keyUp(*key);
        };
        if (log)
            stepper.onDump = [&log](const nlohmann::json& line) { log->event(line); };
        std::optional<SessionRecorder> recorder;
        if (o.recordFile)
            recorder.emplace(engine.world(), engine.input(), config.seed, startScene);
        WindowInput input(*win, engine, stepper, recorder ? &*recorder : nullptr);

        // The screenshot, the stop and the figures count logic frames from the end of
        // the script.
        const long long shotFrame = o.screenshot ? secondsToFrames(o.after, logicRate) : -1;
        const long long lastFrame = o.seconds ? secondsToFrames(*o.seconds, logicRate) : -1;
        const auto frameTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / displayRate));

        // The start scene loads in the first frame, without input, as headless.
        engine.frame();
        if (engine.scenes().activeSceneBuildIndex() < 0)
            throw std::runtime_error("the start scene could not be loaded");
        win->render(engine.world());
        win->present();
        // Loading is not play: the clocks start now.
        auto start = Clock::now();
        const auto sessionStart = start;
        std::optional<Clock::time_point> lastShown;
        auto last = start;
        auto deadline = start;
        // Displayed frames are paced at the display's rate: by sleeping to each frame's
        // deadline, a little short of it, so that a swap that waits for the display
        // (vsync) still catches every refresh; a virtual display does not wait, and the
        // sleep alone paces. A late frame does not make the next ones hurry.
        const auto margin = std::min<Clock::duration>(std::chrono::milliseconds(2), frameTime / 8);
        auto pace = [&] {
            deadline += frameTime;
            const auto now = Clock::now();
            if (deadline - margin > now)
                std::this_thread::sleep_until(deadline - margin);
            else if (now - deadline > 4 * frameTime)
                deadline = now;
        };
        // Faster than real time, the accumulator may ask for more frames a displayed frame.
        FrameAccumulator logic(FrameAccumulator::kFrameSeconds,
                               static_cast<int>(std::ceil(FrameAccumulator::kMaxFrames * o.speed)));
        bool counting = false, shot = false, stop = false;
        long long counted = 0;  // logic frames since the script ended
        while (!stop) {
            const auto now = Clock::now();
            const int due =
                logic.advance(o.speed * std::chrono::duration<double>(now - last).count());
            last = now;
            bool shotDue = false;
            for (int i = 0; i < due; ++i) {
                if (!stepper.settle())
                    break;
                if (!counting && stepper.done()) {
                    counting = true;
                    start = Clock::now();
                }
                if (counting) {
                    shotDue = shotFrame >= 0 && counted >= shotFrame;
                    stop = !shotDue && lastFrame >= 0 && counted >= lastFrame;
                    if (shotDue || stop)
                        break;
                }
                win->rememberPoses();
                const auto t = Clock::now();
                engine.frame(&input);
                const double seconds = secondsSince(t);
                // The player sees it; the game goes on, and the run ends non-zero.
                if (const std::string* failure = engine.newStoreFailure()) {
                    logError("progress could not be saved (", *failure, ")");
                    win->setNotice("Progress could not be saved: " + *failure);
                    status = 1;
                }
                if (stepper.failed() || !input.open || engine.quitRequested()) {
                    stop = true;
                    break;
                }
                if (frameStats)
                    frameStats->addLogic(seconds);
                if (!counting)
                    continue;
                ++counted;
                ++stats.logicFrames;
                stats.logicSeconds += seconds;
                stats.logicMax = std::max(stats.logicMax, seconds);
            }
            if (stepper.failed()) {
                logError(stepper.failure());
                status = 1;
                break;
            }
            if (engine.quitRequested() && log)
                log->event({{"event", "quit"}, {"reason", engine.quit().reason()}});
            if (!input.open || engine.quitRequested() || (stop && !shotDue))
                break;
            const auto t = Clock::now();
            const double cpuBefore = frameStats ? cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) : 0;
            const double threadBefore = frameStats ? cpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0;
            // A screenshot shows the logic frame it was due at, not a blend, and what each
            // object covers of it.
            if (shotDue)
                win->requestCoverage();
            win->render(engine.world(), shotDue ? 1.0f : logic.alpha());
            // The software renderer draws when asked to finish or show: timed whole.
            if (frameStats)
                win->finish();
            const double renderSeconds = secondsSince(t);
            const double renderCpu =
                frameStats ? cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore : 0;
            const double renderThread =
                frameStats ? cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore : 0;
            if (counting) {
                ++stats.frames;
                stats.renderSeconds += renderSeconds;
                stats.drawCalls = win->drawCalls();
            }
            if (shotDue) {
                window::Pixels pixels;
                win->readPixels(pixels);
                const std::string error = window::writePng(*o.screenshot, pixels);
                if (!error.empty()) {
                    logError("screenshot: ", error);
                    status = 1;
                } else if (!writeLabels(*o.screenshot + ".labels.json", win->ui()) ||
                           !writeObjects(*o.screenshot + ".objects.json", *win, pixels.width,
                                         pixels.height)) {
                    status = 1;
                }
                shot = true;
                break;
            }
            const auto shown = Clock::now();
            win->present();
            if (frameStats) {
                const auto now = Clock::now();
                frameStats->addFrame(
                    renderSeconds, std::chrono::duration<double>(now - shown).count(),
                    win->drawCalls(),
                    lastShown ? std::chrono::duration<double>(now - *lastShown).count() : -1,
                    renderCpu, win->triangles(), renderThread);
                if (win->samples() > 0)
                    frameStats->setSamples(win->samples());
                lastShown = now;
            }
            if (!stop)
                pace();
        }
        stats.wallSeconds = secondsSince(start);
        if (frameStats)
            frameStats->setWallSeconds(secondsSince(sessionStart));
        // Asked for a picture and closed before it: not a success.
        if (o.screenshot && !shot && status == 0) {
            logError("screenshot: the game ended before the screenshot was due");
            status = 1;
        }
        if (recorder) {
            std::string error;
            if (!recorder->write(*o.recordFile, error)) {
                logError(error);
                status = 1;
            }
        }
    } catch (const std::exception& e) {
        logError(e.what());
        status = 1;
    }
    if (log) {
        log->event(
            {{"event", "end"}, {"frames", log->frame()}, {"t", log->time()}, {"status", status}});
    }
    if (o.stats)
        stats.print(std::cout);
    if (frameStats)
        frameStats->print(std::cout, displayRate);
    return status;
}

// Hands the window to `citybus play` when the program starts.
const bool registered = [] {
    setWindowFrontEnd(&runWindowed);
    return true;
}();

}  // namespace
}  // namespace cb::app
