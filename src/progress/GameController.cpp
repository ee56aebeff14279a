/*
 * Keeps one of the game's environments active, together with its sky, and hands that environment
 * to callers. Environments are numbered from 1, while the arrays holding them start at 0, so each
 * lookup shifts by one. The number comes either from a direct LockEnvironment call or, when none
 * is set yet, from the current level's entry in the LevelsController found at creation. The newest
 * controller to be created becomes the shared instance.
 */
#include "progress/GameController.h"

#include "level/LevelsController.h"
#include "platform/audio/audio_source.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/render_settings.h"
#include "progress/PlayerController.h"
#include "shell/SceneController.h"
#include "shell/SoundManager.h"

namespace cb {

namespace {
// The environment without street traffic.
constexpr int kQuietEnvironment = 3;
}  // namespace

CB_REGISTER_COMPONENT(GameController, b) {
    b.field("GameEnvironments", &GameController::GameEnvironments);
    b.field("GameSkyboxes", &GameController::GameSkyboxes);
    b.field("m_playerController", &GameController::m_playerController);
    b.field("m_VehicleCameraController", &GameController::m_VehicleCameraController);
    b.op("LockEnvironment", &GameController::LockEnvironment);
    b.check([](const GameController& g, std::vector<std::string>& problems) {
        if (g.GameSkyboxes.size() < g.GameEnvironments.size()) {
            problems.push_back(cat("GameSkyboxes has ", g.GameSkyboxes.size(), " entries for ",
                                   g.GameEnvironments.size(), " environments"));
        }
        // Every level's environment must be one of ours.
        if (const LevelsController* levels =
                g.object().getComponentInChildren<LevelsController>(true)) {
            // Levels and environments both count from 1: with three environments the accepted
            // values are 1 to 3, and index 0 is reported as level 1.
            for (size_t i = 0; i < levels->EnvNoForEachLevel.size(); ++i) {
                const int32_t env = levels->EnvNoForEachLevel[i];
                if (env < 1 || static_cast<size_t>(env) > g.GameEnvironments.size()) {
                    problems.push_back(cat("level ", i + 1, " is set in environment ", env,
                                           ", but there are ", g.GameEnvironments.size(),
                                           " environments"));
                }
            }
        }
    });
}

void GameController::onCreate() {
    MakeSingleton();
    m_levelController = object().getComponentInChildren<LevelsController>(true);
}

// The newcomer wins: an earlier controller's whole object is destroyed, not just the component.
// Calling it again on the current instance does nothing, so onCreate and the overload can both
// run.
void GameController::MakeSingleton() {
    GameController* current = instance.get();
    if (current == this)
        return;
    if (current)
        world().destroy(current->object());
    instance = this;
}

void GameController::MakeSingleton(bool _shouldDestroyOnLoad) {
    MakeSingleton();
    SetShouldDestroyOnLoad(_shouldDestroyOnLoad);
}

// Only false acts on the world, by keeping the object across scene loads; true merely records the
// flag.
void GameController::SetShouldDestroyOnLoad(bool value) {
    shouldDestroyOnLoad_ = value;
    if (!value)
        world().keepAcrossLoads(object());
}

// Walks the whole list so that the previous environment is switched off as the new one goes on.
// Environment 2 activates index 1 and takes sky 1. A number outside the list switches all of them
// off and leaves the sky alone, yet is still remembered in envNumber. An empty slot is skipped
// along with its sky.
void GameController::LockEnvironment(int _envNo) {
    envNumber = _envNo;
    for (size_t i = 0; i < GameEnvironments.size(); ++i) {
        SceneObject* environment = GameEnvironments[i].get();
        if (!environment) {
            logError("GameController: GameEnvironments[", i, "] is empty; skipped");
            continue;
        }
        const bool chosen = static_cast<int64_t>(i) + 1 == envNumber;
        environment->setActive(chosen);
        if (!chosen)
            continue;
        if (i < GameSkyboxes.size()) {
            world().render().setSkybox(GameSkyboxes[i]);
        } else {
            logError("GameController: no GameSkyboxes entry for environment ", envNumber,
                     "; the sky stays as it is");
        }
    }
    if (envNumber == kQuietEnvironment) {
        SoundManager* sound = SoundManager::instance.get();
        if (sound && sound->TrafficAmbiance) {
            sound->TrafficAmbiance->setMute(true);
        } else {
            logWarning("GameController: no traffic ambiance to mute in environment ", envNumber);
        }
    }
}

// Chooses on first use, so a plain query can switch environments and the sky. For level 4 it reads
// entry 3; if that holds 2, environment 2 is locked and index 1 returned. Later calls reuse the
// number without looking at the level again. Callers must expect null, also when the slot itself
// is empty.
SceneObject* GameController::currentEnvironment() {
    if (envNumber < 1) {
        LevelsController* levels = m_levelController.get();
        SceneController* scenes = SceneController::instance.get();
        if (!levels || !scenes) {
            logError("GameController: no ", levels ? "SceneController" : "LevelsController",
                     " to choose the environment from");
            return nullptr;
        }
        const int64_t entry = static_cast<int64_t>(scenes->currentLevel) - 1;
        if (entry < 0 || entry >= static_cast<int64_t>(levels->EnvNoForEachLevel.size())) {
            logError("GameController: no EnvNoForEachLevel entry for level ", scenes->currentLevel);
            return nullptr;
        }
        LockEnvironment(levels->EnvNoForEachLevel[static_cast<size_t>(entry)]);
    }
    // Tested after the choice as well, since LockEnvironment stores whatever number it is given.
    if (envNumber < 1 || envNumber > static_cast<int64_t>(GameEnvironments.size())) {
        logError("GameController: environment ", envNumber, " is not in GameEnvironments");
        return nullptr;
    }
    return GameEnvironments[static_cast<size_t>(envNumber - 1)].get();
}

}  // namespace cb
