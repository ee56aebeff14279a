// Draws the gathered widgets with the immediate-mode UI library, in their order, each in
// its rectangle: an image (tinted, filled from the left up to its fill amount), the face
// of a button or press control that has no image, a slider's track, fill and handle, then
// a label's text, centred, at its font size scaled as its canvas is. What a mask clips is
// not drawn.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/window/ui_layer.h"

struct ImDrawList;
struct ImFont;

namespace cb::window {

class TextureCache;

void paintUi(const std::vector<UiItem>& items, ImDrawList& list, ImFont* font,
             TextureCache& textures);

// Writes `text` (UTF-8) in one line with `font`'s glyphs, centred and as large as fits
// with a margin, into `cover`: width x height bytes, how much of each pixel the letters
// cover, top row first (see Lettering). False without a font or its atlas' pixels, or
// for a size below 1.
bool letterText(const ImFont* font, std::string_view text, int width, int height,
                std::vector<uint8_t>& cover);

}  // namespace cb::window
