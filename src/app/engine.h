// The engine services one run of the game owns, wired into one World: input, scenes,
// physics, the settings store, render settings and the host bridge. Both front-ends
// build one and drive it a frame at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/host/app_quit.h"
#include "platform/host/desktop_host.h"
#include "platform/host/host_bridge.h"
#include "platform/host/url_opener.h"
#include "platform/input/input.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_settings.h"
#include "platform/scenes/scene_manager.h"
#include "platform/store/settings_store.h"

namespace cb::app {

struct EngineConfig {
    std::string dataDir = "data";
    std::string storePath;  // ":memory:" keeps nothing
    uint64_t seed = 1;
    double frameSeconds = 1.0 / 60;
    DesktopHostOptions host;  // for the engine's own desktop host
    bool openUrls = false;    // true: web addresses go to the system opener; false: logged
    // A background load is ready on the frame after it was asked, so a run is the same
    // frame for frame on any machine (see SceneManager::setWaitForBackgroundParse).
    bool framePacedLoads = false;
    // When another running game holds the store: true plays on unsaved, false throws.
    bool allowUnsaved = false;
};

class Engine {
  public:
    // Reads the build list; throws std::runtime_error naming the problem when it is bad,
    // and when another game holds the store (unless config.allowUnsaved).
    // Host calls go to the engine's own desktop host.
    explicit Engine(const EngineConfig& config);
    // Host calls go to `host` (which must outlive the engine); desktopHost() is null.
    Engine(const EngineConfig& config, HostBridge& host);
    ~Engine();

    // One frame of `frameSeconds`, with `input` applied after the clock's advance; key
    // edges last for the frame.
    void frame(FrameInput* input = nullptr);

    World& world() { return *world_; }
    Input& input() { return input_; }
    SceneManager& scenes() { return *scenes_; }
    SettingsStore& store() { return *store_; }
    double frameSeconds() const { return config_.frameSeconds; }
    // The engine's desktop host, when it has one.
    DesktopHost* desktopHost() { return desktopHost_.get(); }
    // The first settings write that failed and was not yet reported, else nullptr; a
    // front-end that cannot save stops or says so.
    const std::string* newStoreFailure();
    // True once the game or the host asked the app to quit; the front-end then stops.
    bool quitRequested() const { return quit_.requested(); }
    AppQuit& quit() { return quit_; }

  private:
    Engine(const EngineConfig& config, HostBridge* host);

    // The world is declared first so that it goes last: the systems unhook from it.
    EngineConfig config_;
    std::unique_ptr<World> world_;
    Input input_;
    RenderSettings render_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::unique_ptr<SceneManager> scenes_;
    AppQuit quit_;
    std::unique_ptr<UrlOpener> urls_;
    std::unique_ptr<DesktopHost> desktopHost_;  // goes before the world: it is a system
    int storeFailuresSeen_ = 0;
};

}  // namespace cb::app
