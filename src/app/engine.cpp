#include "app/engine.h"

#include <stdexcept>

namespace cb::app {

Engine::Engine(const EngineConfig& config) : Engine(config, nullptr) {}

Engine::Engine(const EngineConfig& config, HostBridge& host) : Engine(config, &host) {}

Engine::Engine(const EngineConfig& config, HostBridge* host)
    : config_(config), world_(std::make_unique<World>()) {
    store_ = SettingsStore::open(config.storePath);
    if (store_->inUse() && !config.allowUnsaved) {
        throw std::runtime_error(
            "the settings store \"" + store_->requestedPath() +
            "\" is in use by another running game; close that game or choose another store "
            "with --store (citybus play --unsaved plays on without saving)");
    }
    // The physics system and the scene manager join the world as systems and services.
    physics_ = std::make_unique<PhysicsSystem>(*world_);
    scenes_ = std::make_unique<SceneManager>(*world_, config.dataDir);
    scenes_->setWaitForBackgroundParse(config.framePacedLoads);
    Services& s = world_->services();
    s.input = &input_;
    s.render = &render_;
    s.store = store_.get();
    if (!host) {
        desktopHost_ = std::make_unique<DesktopHost>(config.host);
        desktopHost_->attach(*world_);
        host = desktopHost_.get();
    }
    s.host = host;
    s.quit = &quit_;
    if (config.openUrls)
        urls_ = std::make_unique<SystemUrlOpener>();
    else
        urls_ = std::make_unique<LoggingUrlOpener>();
    s.urls = urls_.get();
    world_->random().reseed(config.seed);
}

Engine::~Engine() {
    // Scenes go first, survivors last: their components still reach the services while
    // they are torn down.
    std::vector<int> scenes = world_->loadedScenes();
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it)
        world_->unloadScene(*it);
    while (const World::SceneInfo* survivors = world_->scene(World::kPersistentScene)) {
        if (survivors->roots.empty())
            break;
        world_->destroyImmediate(*survivors->roots.back());
    }
}

const std::string* Engine::newStoreFailure() {
    if (store_->failedWrites() == storeFailuresSeen_)
        return nullptr;
    storeFailuresSeen_ = store_->failedWrites();
    return &store_->lastFailure();
}

void Engine::frame(FrameInput* input) {
    world_->runFrame(config_.frameSeconds, input);
    // Edges last one frame; keys given between frames show in the next one.
    input_.beginFrame();
}

}  // namespace cb::app
