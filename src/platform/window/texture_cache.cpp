#include "platform/window/texture_cache.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/render/texture.h"
#include "platform/window/png_io.h"

namespace cb::window {
namespace {

unsigned char channel(float v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

}  // namespace

TextureCache::~TextureCache() {
    for (auto& [key, e] : entries_)
        glDeleteTextures(1, &e.id);
    if (white_)
        glDeleteTextures(1, &white_);
}

GLuint TextureCache::upload(int width, int height, const unsigned char* rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

GLuint TextureCache::make(const Texture& texture) {
    if (!texture.file.empty() && data_) {
        std::string why;
        if (auto path = data_->resolve(texture.file, &why)) {
            Pixels pixels;
            why = readPng(path->string(), pixels);
            if (why.empty()) {
                // The picture's first row is its top; GL's first row is the bottom. Rows
                // are swapped in place: a picture is never held twice.
                const auto row = static_cast<ptrdiff_t>(pixels.width) * 4;
                auto top = pixels.rgba.begin();
                auto bottom = pixels.rgba.begin() + (pixels.height - 1) * row;
                for (; top < bottom; top += row, bottom -= row)
                    std::swap_ranges(top, top + row, bottom);
                return upload(pixels.width, pixels.height, pixels.rgba.data());
            }
        }
        logWarning("texture \"", texture.name(), "\": ", why, "; drawn in its colour");
    }
    const unsigned char pixel[4] = {channel(texture.color.r), channel(texture.color.g),
                                    channel(texture.color.b), channel(texture.color.a)};
    return upload(1, 1, pixel);
}

GLuint TextureCache::get(const std::shared_ptr<Texture>& texture) {
    if (!texture) {
        if (!white_) {
            const unsigned char pixel[4] = {255, 255, 255, 255};
            white_ = upload(1, 1, pixel);
        }
        return white_;
    }
    auto it = entries_.find(texture.get());
    if (it != entries_.end()) {
        if (it->second.asset.lock() == texture)
            return it->second.id;
        // Another asset at the address of one that is gone.
        glDeleteTextures(1, &it->second.id);
        entries_.erase(it);
    }
    const GLuint id = make(*texture);
    entries_[texture.get()] = {texture, id};
    return id;
}

void TextureCache::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.asset.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cb::window
