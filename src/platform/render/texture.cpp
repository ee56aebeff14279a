#include "platform/render/texture.h"

#include "platform/core/asset_registry.h"

namespace cb {

// Out of line so that the class's vtable, and with it this registration, is linked
// wherever the class is used.
std::string_view Texture::kind() const {
    return "Texture";
}

CB_REGISTER_ASSET(Texture, b) {
    b.field("file", &Texture::file);
    b.field("width", &Texture::width);
    b.field("height", &Texture::height);
    b.field("color", &Texture::color);
    b.field("pattern", &Texture::pattern);
    b.field("text", &Texture::text);
}

}  // namespace cb
