// A surface: main texture, its offset and a tint. Materials are shared assets: changing
// one changes every renderer that draws with it. A renderer that needs its own copy asks
// for Renderer::material(), which clones the shared one on first use.
//     {"name": "Water", "kind": "Material", "mainTexture": "WaterTex", "textureOffset": [0, 0]}
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/asset.h"
#include "platform/core/math.h"
#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace cb {

class Material : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override;

    // A copy of the data under a new name; the texture stays shared.
    std::shared_ptr<Material> clone(std::string name) const;

    std::shared_ptr<Texture> mainTexture;
    Vec2 textureOffset;
    Color color = Color::white();
};

}  // namespace cb
