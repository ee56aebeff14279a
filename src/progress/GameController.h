// The gameplay scene's hub. It holds the environments (one is shown per level, with its
// sky), the player's vehicle, the level controller and the vehicle camera, and the other
// components of a level reach each other through `instance`.
//
// One per scene: the newest controller created becomes `instance` and destroys the
// older one's object; it dies with its scene, so a load brings a fresh one with
// `envNumber` 0.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class Material;
class SceneObject;
class LevelsController;
class PlayerController;
class VehicleCameraController;

class GameController : public Component {
  public:
    static inline Ref<GameController> instance;

    // Environment roots; environment e (from 1) is entry e - 1.
    std::vector<Ref<SceneObject>> GameEnvironments;
    // Sky material of each environment, parallel to GameEnvironments.
    std::vector<std::shared_ptr<Material>> GameSkyboxes;
    // The active environment; 0 while none has been chosen.
    int envNumber = 0;
    Ref<PlayerController> m_playerController;
    // The first LevelsController at or below this object, inactive ones included.
    Ref<LevelsController> m_levelController;
    // The vehicle camera on the main camera.
    Ref<VehicleCameraController> m_VehicleCameraController;

    void onCreate() override;

    void MakeSingleton();
    void MakeSingleton(bool _shouldDestroyOnLoad);
    bool ShouldDestroyOnLoad() const { return shouldDestroyOnLoad_; }
    // false marks the controller's object to survive scene loads.
    void SetShouldDestroyOnLoad(bool value);

    // Root of the active environment. Before the level has chosen one, chooses the current
    // level's environment first. nullptr (with an error logged) when the scene data has
    // no such environment.
    SceneObject* currentEnvironment();
    // Shows environment `_envNo` with its sky and hides the others; environment 3 mutes
    // the traffic ambience. A number outside the list hides them all and keeps the sky.
    void LockEnvironment(int _envNo);

  private:
    bool shouldDestroyOnLoad_ = true;
};

}  // namespace cb
