// The window front-end of `citybus play`. Compiled into the citybus program only (see
// src/CMakeLists.txt), it hands itself to play.cpp when the program starts.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/engine.h"
#include "app/play.h"
#include "app/script.h"
#include "app/script_stepper.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/asset.h"
#include "platform/core/log.h"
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

// The render phase of the world's frame: the window draws there, after the interface pass
// and before end-of-frame destruction, as headless would if it drew.
class RenderPass : public WorldSystem {
  public:
    explicit RenderPass(window::GameWindow& window) : window_(window) {}
    void endFrame(World& world) override {
        const auto t = Clock::now();
        window_.render(world);
        lastSeconds = secondsSince(t);
    }
    double lastSeconds = 0;

  private:
    window::GameWindow& window_;
};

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

// Beside a screenshot: the labels it shows, for tests that look for their glyphs.
bool writeLabels(const std::string& file, const window::UiLayer& ui) {
    std::vector<window::UiLayer::LabelShown> labels;
    ui.labels(labels);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& l : labels) {
        out.push_back({{"text", *l.text},
                       {"rect", {l.rect.x, l.rect.y, l.rect.width, l.rect.height}},
                       {"covered", l.covered}});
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

bool loadStartScene(Engine& engine, const std::optional<std::string>& scene) {
    if (!scene)
        return engine.scenes().loadScene(0);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(scene->c_str(), &end, 10);
    const bool numeric = !scene->empty() && *end == '\0' && errno == 0;
    if (numeric)
        return n >= 0 && n <= INT32_MAX && engine.scenes().loadScene(static_cast<int>(n));
    return engine.scenes().loadScene(*scene);
}

struct Stats {
    long long frames = 0;
    double logicSeconds = 0, logicMax = 0, renderSeconds = 0;
    double wallSeconds = 0;
    int drawCalls = 0;

    void print(std::ostream& out) const {
        const double n = frames > 0 ? static_cast<double>(frames) : 1;
        out << "frames " << frames << ", " << (wallSeconds > 0 ? frames / wallSeconds : 0)
            << " frames a second; logic " << 1000 * logicSeconds / n << " ms a frame (most "
            << 1000 * logicMax << " ms); render " << 1000 * renderSeconds / n << " ms a frame; "
            << drawCalls << " draw calls\n";
    }
};

int runWindowed(const PlayOptions& o) {
    const DataDir data(o.dataDir);
    window::WindowConfig wc;
    wc.data = &data;
    wc.extraGlyphs = dataText(o.dataDir);
    std::string why;
    // Declared before the engine: the audio sources tell the window's mixer as they go.
    std::unique_ptr<window::GameWindow> win = window::GameWindow::open(wc, why);
    if (!win) {
        std::cerr << "citybus play: " << why << "\n";
        return kNoWindow;
    }
    // The logic's fixed frame follows the display, within reason.
    const double rate = std::clamp(win->refreshRate(), 30.0, 240.0);
    std::vector<Step> steps;
    if (o.scriptFile) {
        try {
            steps = parseScriptFile(*o.scriptFile, rate);
        } catch (const ScriptError& e) {
            logError(e.what());
            return 2;
        }
    }
    AdController::reviewModeOverride = o.reviewMode ? std::optional<bool>(true) : std::nullopt;

    int status = 0;
    Stats stats;
    try {
        EngineConfig config;
        config.dataDir = o.dataDir;
        config.storePath = o.storePath;
        config.seed = o.seed;
        config.frameSeconds = 1.0 / rate;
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
        RenderPass pass(*win);
        engine.world().addSystem(pass);
        struct Unhook {
            World& world;
            RenderPass& pass;
            ~Unhook() { world.removeSystem(pass); }
        } unhook{engine.world(), pass};

        // A scene's sounds are made when it arrives, not on their first play mid-game.
        engine.scenes().onSceneChanged = [&engine, &win](int, const std::string&) {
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
        if (!loadStartScene(engine, o.scene))
            throw std::runtime_error("the start scene could not be loaded");
        ScriptStepper script(std::move(steps), engine, host);
        script.onKey = [&win](const std::string& name, bool down) {
            if (auto key = keyFromName(name))
                down ? win->keys().keyDown(*key) : win->keys().keyUp(*key);
        };
        const long long shotFrame = o.screenshot ? secondsToFrames(o.after, rate) : -1;
        const long long lastFrame = o.seconds ? secondsToFrames(*o.seconds, rate) : -1;
        const auto frameTime =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
        auto start = Clock::now();
        auto deadline = start;
        // Paced at the display's rate: by sleeping to each frame's deadline, a little short
        // of it, so that a swap that waits for the display (vsync) still catches every
        // refresh; a virtual display does not wait, and the sleep alone paces. A late frame
        // does not make the next ones hurry.
        const auto margin = std::min<Clock::duration>(std::chrono::milliseconds(2), frameTime / 8);
        auto pace = [&] {
            deadline += frameTime;
            const auto now = Clock::now();
            if (deadline - margin > now)
                std::this_thread::sleep_until(deadline - margin);
            else if (now - deadline > 4 * frameTime)
                deadline = now;
        };
        bool first = true;
        // The screenshot, the stop and the figures count from the end of the script.
        bool counting = false;
        bool shot = false;
        while (!engine.quitRequested()) {
            if (!win->pollEvents(engine.world(), engine.input(), static_cast<float>(1.0 / rate)))
                break;
            // The start scene loads in the first frame; the script begins after it.
            if (!first && !script.beforeFrame()) {
                logError(script.failure());
                status = 1;
                break;
            }
            const auto t = Clock::now();
            engine.frame();
            const double all = secondsSince(t);
            // The player sees it; the game goes on, and the run ends non-zero.
            if (const std::string* failure = engine.newStoreFailure()) {
                logError("progress could not be saved (", *failure, ")");
                win->setNotice("Progress could not be saved: " + *failure);
                status = 1;
            }
            if (first) {
                first = false;
                if (engine.scenes().activeSceneBuildIndex() < 0)
                    throw std::runtime_error("the start scene could not be loaded");
                // Loading is not play: the clocks start now.
                win->present();
                start = deadline = Clock::now();
                continue;
            }
            if (!counting && script.done()) {
                counting = true;
                start = t;
            }
            if (!counting) {
                win->present();
                pace();
                continue;
            }
            ++stats.frames;
            const double logic = std::max(0.0, all - pass.lastSeconds);
            stats.logicSeconds += logic;
            stats.logicMax = std::max(stats.logicMax, logic);
            stats.renderSeconds += pass.lastSeconds;
            stats.drawCalls = win->drawCalls();
            if (stats.frames >= shotFrame && shotFrame >= 0) {
                window::Pixels pixels;
                win->readPixels(pixels);
                const std::string error = window::writePng(*o.screenshot, pixels);
                if (!error.empty()) {
                    logError("screenshot: ", error);
                    status = 1;
                } else if (!writeLabels(*o.screenshot + ".labels.json", win->ui())) {
                    status = 1;
                }
                shot = true;
                break;
            }
            win->present();
            if (lastFrame >= 0 && stats.frames >= lastFrame)
                break;
            pace();
        }
        stats.wallSeconds = secondsSince(start);
        // Asked for a picture and closed before it: not a success.
        if (o.screenshot && !shot && status == 0) {
            logError("screenshot: the game ended before the screenshot was due");
            status = 1;
        }
    } catch (const std::exception& e) {
        logError(e.what());
        status = 1;
    }
    if (o.stats)
        stats.print(std::cout);
    return status;
}

// Hands the window to `citybus play` when the program starts.
const bool registered = [] {
    setWindowFrontEnd(&runWindowed);
    return true;
}();

}  // namespace
}  // namespace cb::app
