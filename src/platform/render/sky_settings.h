// Scene data for the sky: when enabled, sets its "skybox" material on the world's render
// settings. Without render settings (a bare test world) nothing happens.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/render/material.h"

namespace cb {

class SkySettings : public Component {
  public:
    std::shared_ptr<Material> skybox;

    void onEnable() override;
};

}  // namespace cb
