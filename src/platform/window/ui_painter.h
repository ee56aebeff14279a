// Draws the gathered widgets with the immediate-mode UI library, in their order, each in
// its rectangle: an image (tinted, filled from the left up to its fill amount), the face
// of a button or press control that has no image, a slider's track, fill and handle, then
// a label's text, centred, at its font size scaled as its canvas is. What a mask clips is
// not drawn.
#pragma once

#include <vector>

#include "platform/window/ui_layer.h"

struct ImDrawList;
struct ImFont;

namespace cb::window {

class TextureCache;

void paintUi(const std::vector<UiItem>& items, ImDrawList& list, ImFont* font,
             TextureCache& textures);

}  // namespace cb::window
