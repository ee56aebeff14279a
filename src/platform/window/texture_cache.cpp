/*
 * Turns Texture assets into GL textures on first use and keeps them by asset address. get()
 * answers from the map or calls make(), which tries the asset's file, then a sign, then a drawn
 * pattern, and ends at one pixel of its colour; upload() hands the pixels to GL. Pictures reach
 * upload() bottom row first, as GL reads them. The cache owns the GL names but holds the assets
 * weakly, so sweep() can tell which have gone. The GL context must be current for these calls and
 * for the destructor.
 */
#include "platform/window/texture_cache.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/render/texture.h"
#include "platform/window/png_io.h"

namespace cb::window {
namespace {

// Clamped before scaling, so a value outside 0 to 1 cannot wrap round in the byte: 0.5 gives 128,
// 1.35 gives 255.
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
    // GL's default minifying filter wants mipmaps, and with level 0 alone uploaded the texture
    // would count as incomplete; a linear filter needs none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

bool drawPattern(const Texture& texture, int& w, int& h, std::vector<unsigned char>& rgba) {
    const std::string& p = texture.pattern;
    if (p != "arrowLeft" && p != "arrowRight" && p != "waves")
        return false;
    // A size from the data within reason; 64 square without one.
    w = texture.width > 0 ? std::clamp(texture.width, 4, 512) : 64;
    h = texture.height > 0 ? std::clamp(texture.height, 4, 512) : 64;
    rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    const Color c = texture.color;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // u across (0 left, 1 right), v up (0 bottom, 1 top); rows go bottom first.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            unsigned char* px = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4];
            float a = 1, shade = 1;
            if (p == "waves") {
                // Crests along u, moving when the texture offset does.
                const float crest = std::sin(6.2831853f * (2 * v + 0.25f * std::sin(6.2831853f * u)));
                // The wave runs whole periods across u and v, so repeated copies meet without a
                // seam. At u near 0 and v near 0.125 the sine is about 1, which gives the
                // brightest shade, 1.35.
                shade = crest > 0.82f ? 1.35f : crest > 0.5f ? 1.12f : 1;
            } else {
                // An arrow pointing left, mirrored for right: a head and a shaft.
                const float s = p == "arrowLeft" ? u : 1 - u;
                const float d = std::fabs(v - 0.5f);
                // The head widens from its tip: half its height is 0.02 at s = 0.1 and 0.42 at s =
                // 0.5.
                const bool head = s >= 0.1f && s <= 0.5f && d <= (s - 0.1f) * 1.0f + 0.02f &&
                                  d <= 0.42f;
                // Starts at 0.45, inside the head, so no gap shows between the two.
                const bool shaft = s > 0.45f && s <= 0.9f && d <= 0.13f;
                a = head || shaft ? 1 : 0;
            }
            px[0] = channel(std::min(1.0f, c.r * shade));
            px[1] = channel(std::min(1.0f, c.g * shade));
            px[2] = channel(std::min(1.0f, c.b * shade));
            // Outside the arrow just the alpha is 0; the colour stays, so linear filtering does
            // not blend a dark rim into its edge.
            px[3] = channel(c.a * a);
        }
    }
    return true;
}

void drawSign(const Texture& texture, const Lettering& letter, int& w, int& h,
              std::vector<unsigned char>& rgba) {
    w = texture.width > 0 ? std::clamp(texture.width, 16, 1024) : 256;
    h = texture.height > 0 ? std::clamp(texture.height, 8, 4096) : 64;
    // One board a line of the text, top to bottom, each as tall as the picture shares.
    std::vector<std::string_view> lines;
    std::string_view rest = texture.text;
    // The cutting stops at kSignRows - 1 lines and the rest, newlines included, becomes the last
    // board: 70 lines make 63 cut ones and a 64th holding the remainder. signRows() clamps to the
    // same limit, and the two must agree or material offsets would point at the wrong board.
    for (size_t cut; (cut = rest.find('\n')) != std::string_view::npos && lines.size() < kSignRows - 1;) {
        lines.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    lines.push_back(rest);
    const int rows = static_cast<int>(lines.size());
    const int rowHeight = std::max(1, h / rows);
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const Color c = texture.color;
    std::vector<uint8_t> cover;
    for (int row = 0; row < rows; ++row) {
        const int top0 = row * rowHeight, rh = row == rows - 1 ? h - top0 : rowHeight;
        // With no letterer, a failed one or a map of the wrong size, the board is left blank; the
        // size check also keeps the reads below within the map.
        if (!letter || !letter(lines[static_cast<size_t>(row)], w, rh, cover) ||
            cover.size() != static_cast<size_t>(w) * static_cast<size_t>(rh))
            cover.assign(static_cast<size_t>(w) * static_cast<size_t>(rh), 0);
        const int border = std::max(1, rh / 16);
        for (int y = 0; y < rh; ++y) {
            // The cover's rows go top first, GL's bottom first.
            const int glRow = h - 1 - (top0 + y);
            for (int x = 0; x < w; ++x) {
                const bool edge = x < border || y < border || x >= w - border || y >= rh - border;
                const float ink = edge ? 1.0f
                                       : static_cast<float>(cover[static_cast<size_t>(y) * static_cast<size_t>(w) +
                                                                  static_cast<size_t>(x)]) /
                                             255.0f;
                unsigned char* px =
                    &rgba[(static_cast<size_t>(glRow) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                // Ink moves the colour towards white: a channel of 0.2 under half ink becomes 0.6,
                // and the border, at full ink, is white.
                px[0] = channel(c.r + (1 - c.r) * ink);
                px[1] = channel(c.g + (1 - c.g) * ink);
                px[2] = channel(c.b + (1 - c.b) * ink);
                px[3] = 255;
            }
        }
    }
}

int signRows(const Texture& texture) {
    if (texture.pattern != "sign")
        return 1;
    // One more than the newlines, the way drawSign() splits the text: two newlines give 3 boards,
    // and empty text gives 1.
    const auto lines = static_cast<int>(std::count(texture.text.begin(), texture.text.end(), '\n')) + 1;
    return std::clamp(lines, 1, kSignRows);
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
                // Of three rows the first and last change places and the middle one stays, as top
                // then meets bottom.
                for (; top < bottom; top += row, bottom -= row)
                    std::swap_ranges(top, top + row, bottom);
                return upload(pixels.width, pixels.height, pixels.rgba.data());
            }
        }
        logWarning("texture \"", texture.name(), "\": ", why, "; drawn in its colour");
    }
    if (texture.pattern == "sign" && texture.file.empty()) {
        std::vector<unsigned char> rgba;
        int w = 0, h = 0;
        drawSign(texture, letter_, w, h, rgba);
        return upload(w, h, rgba.data());
    }
    if (!texture.pattern.empty()) {
        std::vector<unsigned char> rgba;
        int w = 0, h = 0;
        if (drawPattern(texture, w, h, rgba))
            return upload(w, h, rgba.data());
        logWarning("texture \"", texture.name(), "\": no pattern \"", texture.pattern,
                   "\"; drawn in its colour");
    }
    const unsigned char pixel[4] = {channel(texture.color.r), channel(texture.color.g),
                                    channel(texture.color.b), channel(texture.color.a)};
    return upload(1, 1, pixel);
}

GLuint TextureCache::get(const std::shared_ptr<Texture>& texture) {
    if (!texture) {
        // Made on first need and shared by later calls; 0 is not a name GL gives a texture, so it
        // marks one not made yet.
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
    // The picture is made once per entry: changes to the asset's text, colour or file afterwards
    // do not show while the entry stands.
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
