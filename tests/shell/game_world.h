// A world wired the way the game runs it, without a front-end: scenes from a data
// folder, an in-memory settings store, render settings and a recording host. Shared by
// the game's test programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "platform/render/render_settings.h"
#include "platform/scenes/scene_manager.h"
#include "platform/store/settings_store.h"

namespace cb::gametest {

inline std::filesystem::path testData(const std::string& folder) {
    return std::filesystem::path(CITYBUS_SOURCE_DIR) / "tests" / folder / "data";
}

struct GameWorld {
    RecordingHost host;
    RenderSettings render;
    std::unique_ptr<SettingsStore> store = SettingsStore::openInMemory();
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<SceneManager> scenes;

    // Frames last `frameSeconds` of game time.
    explicit GameWorld(const std::filesystem::path& dataDir, double frameSeconds = 1.0 / 60)
        : frameSeconds_(frameSeconds) {
        Services& s = world->services();
        s.host = &host;
        s.render = &render;
        s.store = store.get();
        scenes = std::make_unique<SceneManager>(*world, dataDir);
    }
    ~GameWorld() {
        // Scenes first, survivors last, while the services still exist.
        const std::vector<int> loaded = world->loadedScenes();
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            world->unloadScene(*it);
        while (const World::SceneInfo* kept = world->scene(World::kPersistentScene)) {
            if (kept->roots.empty())
                break;
            world->destroyImmediate(*kept->roots.back());
        }
        scenes.reset();
        world.reset();
    }

    void frame() { world->runFrame(frameSeconds_); }
    // One frame with `input` run in its input phase, as a front-end applies a player's
    // clicks: after the clock's advance, before the frame's updates.
    template <class F>
    void frameWithInput(F&& input) {
        struct Apply : FrameInput {
            F& f;
            explicit Apply(F& f) : f(f) {}
            void applyInput(World&) override { f(); }
        } apply{input};
        world->runFrame(frameSeconds_, &apply);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Runs frames for `seconds` of game time.
    void runFor(double seconds) { frames(static_cast<int>(seconds / frameSeconds_ + 0.5)); }
    // Loads `buildIndex` directly (not through the game) and runs the frame it lands in.
    void open(int buildIndex) {
        scenes->loadScene(buildIndex);
        frame();
    }
    int active() const { return scenes->activeSceneBuildIndex(); }
    // Runs frames until `buildIndex` is active with a scene other than `notHandle`;
    // false after a few seconds of real time (a background load that never lands).
    bool waitForScene(int buildIndex, int notHandle = -1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (active() == buildIndex && world->activeScene() != notHandle)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

  private:
    double frameSeconds_;
};

// A test's log capture, as a base placed before GameWorld so that it outlives the world,
// which may log while tearing down.
struct CapturedLog {
    LogCapture log;
};

// Lines of `level` equal to `text`.
inline int countLines(const LogCapture& log, LogLevel level, const std::string& text) {
    int n = 0;
    for (const auto& line : log.lines())
        n += line.level == level && line.message == text;
    return n;
}

}  // namespace cb::gametest
