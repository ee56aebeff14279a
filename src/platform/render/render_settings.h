// Render settings of the running game: the sky material. A service owned by the front-end
// and set on world.services().render; scenes set their initial sky with a SkySettings
// component, and game code changes it through World::render().
#pragma once

#include <memory>

#include "platform/render/material.h"

namespace cb {

class RenderSettings {
  public:
    const std::shared_ptr<Material>& skybox() const { return skybox_; }
    void setSkybox(std::shared_ptr<Material> skybox) { skybox_ = std::move(skybox); }

  private:
    std::shared_ptr<Material> skybox_;
};

}  // namespace cb
