// A picture, declared in scene data:
//     {"name": "Bus2", "kind": "Texture", "file": "textures/bus2.png", "width": 512, "height": 512}
// Headless nothing is decoded; the window loads `file`, or fills `color` when there is none.
// Without a file, `pattern` draws a picture in `color` instead of a plain fill: "arrowLeft"
// and "arrowRight" (on a clear ground, for signs), "waves" (light crests, for water) or
// "sign" (a name board: `text` in white letters on `color`, inside a white border).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/asset.h"
#include "platform/render/color.h"

namespace cb {

class Texture : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override;

    std::string file;
    int32_t width = 0;
    int32_t height = 0;
    Color color = Color::white();
    std::string pattern;
    std::string text;  // what a "sign" says
};

}  // namespace cb
