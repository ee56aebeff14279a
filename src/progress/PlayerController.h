// On the player's vehicle: gives the body material the texture of the vehicle chosen in
// the shop (SceneController::vehicleNumber), once, when it starts. The material itself
// changes, so every renderer sharing it shows the new texture.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class Material;
class Texture;
class SceneObject;

class PlayerController : public Component {
  public:
    // The vehicle as the camera's view cycle sees it (its view configuration).
    Ref<SceneObject> m_player;
    std::shared_ptr<Material> TrainMaterial;
    // One texture per shop vehicle, by vehicle number from 0.
    std::vector<std::shared_ptr<Texture>> TrainTextures;

    void onStart() override;
};

}  // namespace cb
