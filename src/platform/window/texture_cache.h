// GL textures made from Texture assets on first use: the asset's PNG file from the data
// folder, or a single pixel of its colour when it has no file or the file cannot be read
// (then once with a warning). Entries of assets that are gone are dropped by sweep().
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/scenes/data_dir.h"
#include "platform/window/gl.h"

namespace cb {
class Texture;
}

namespace cb::window {

// The picture of a texture's `pattern` (see texture.h), bottom row first; false for a
// pattern it does not know.
bool drawPattern(const Texture& texture, int& width, int& height, std::vector<unsigned char>& rgba);

class TextureCache {
  public:
    explicit TextureCache(const DataDir* data) : data_(data) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for `texture`; a white pixel for nullptr.
    GLuint get(const std::shared_ptr<Texture>& texture);
    // Frees the textures of assets that no longer exist.
    void sweep();

  private:
    struct Entry {
        std::weak_ptr<Texture> asset;
        GLuint id = 0;
    };
    GLuint make(const Texture& texture);
    static GLuint upload(int width, int height, const unsigned char* rgba);

    const DataDir* data_;
    std::unordered_map<const Texture*, Entry> entries_;
    GLuint white_ = 0;
};

}  // namespace cb::window
