// A line of text on the screen. "text" is UTF-8 and kept byte for byte (the game's
// messages are Chinese); the window draws it with a CJK font at "fontSize" (reference
// pixels, see rect_layout.h) in "color".
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/render/color.h"

namespace cb {

class TextLabel : public Component {
  public:
    ~TextLabel() override;  // in the .cpp, with the registration
    std::string text;
    float fontSize = 24;
    Color color = Color::white();
};

}  // namespace cb
