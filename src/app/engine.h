// The engine services one run of the game owns, wired into one World: input, scenes,
// physics, the settings store, render settings and the host bridge. Both front-ends
// build one and drive it a frame at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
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
};

class Engine {
  public:
    // Reads the build list; throws std::runtime_error naming the problem when it is bad.
    explicit Engine(const EngineConfig& config, HostBridge& host);
    ~Engine();

    // One frame: input edges, then the world's frame of `frameSeconds`.
    void frame();

    World& world() { return *world_; }
    Input& input() { return input_; }
    SceneManager& scenes() { return *scenes_; }
    SettingsStore& store() { return *store_; }
    double frameSeconds() const { return config_.frameSeconds; }

  private:
    // The world is declared first so that it goes last: the systems unhook from it.
    EngineConfig config_;
    std::unique_ptr<World> world_;
    Input input_;
    RenderSettings render_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::unique_ptr<SceneManager> scenes_;
};

}  // namespace cb::app
