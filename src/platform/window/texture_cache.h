// GL textures made from Texture assets on first use: the asset's PNG file from the data
// folder, or a single pixel of its colour when it has no file or the file cannot be read
// (then once with a warning). Entries of assets that are gone are dropped by sweep().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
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

// Writes text in one line, centred and as large as fits, into a width x height map of
// how much each pixel is covered (0-255, top row first); false when it cannot.
using Lettering =
    std::function<bool(std::string_view text, int width, int height, std::vector<uint8_t>& cover)>;

// The picture of a "sign" texture (see texture.h), bottom row first, lettered by `letter`
// (without it, the boards are left blank): one board a line of its text, the first on
// top, so that the signs of many stops share one texture (each showing its own line, by
// its material's texture offset: see signRows).
void drawSign(const Texture& texture, const Lettering& letter, int& width, int& height,
              std::vector<unsigned char>& rgba);
// How many boards a "sign" texture holds (1 for any other), at most kSignRows: line k
// (from 0, the top) lies at v from 1 - (k + 1) / rows to 1 - k / rows.
inline constexpr int kSignRows = 64;
int signRows(const Texture& texture);

class TextureCache {
  public:
    explicit TextureCache(const DataDir* data) : data_(data) {}
    // What letters "sign" textures, made after this.
    void setLettering(Lettering letter) { letter_ = std::move(letter); }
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
    Lettering letter_;
    std::unordered_map<const Texture*, Entry> entries_;
    GLuint white_ = 0;
};

}  // namespace cb::window
