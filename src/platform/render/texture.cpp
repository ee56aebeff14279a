#include "platform/render/texture.h"

#include "platform/core/asset_registry.h"

namespace cb {

CB_REGISTER_ASSET(Texture, b) {
    b.field("file", &Texture::file);
    b.field("width", &Texture::width);
    b.field("height", &Texture::height);
    b.field("color", &Texture::color);
}

}  // namespace cb
