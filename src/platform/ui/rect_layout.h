// Where a widget's object sits on the screen, for the window to draw and hit-test it.
//
// Rectangles are given in a reference screen of 1280 x 720 units, origin at the top left,
// y down: "rect": [x, y, width, height]. "anchor" ([0, 0] top left .. [1, 1] bottom right)
// is the point of the screen the rectangle keeps its distance to when the real screen has
// another shape; sizes scale with the screen's height. On a 1280 x 720 screen the
// rectangle is used as given.
//     {"type": "RectLayout", "rect": [1100, 560, 140, 140], "anchor": [1, 1]}
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/field_codec.h"
#include "platform/core/math.h"

namespace cb {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    friend constexpr bool operator==(Rect, Rect) = default;
};

template <>
struct FieldCodec<Rect> {
    static void read(Rect& out, const nlohmann::json& j, FieldContext& ctx);
};

class RectLayout : public Component {
  public:
    ~RectLayout() override;  // in the .cpp, with the registration
    static constexpr float kReferenceWidth = 1280;
    static constexpr float kReferenceHeight = 720;

    Rect rect;
    Vec2 anchor;

    // The rectangle in pixels of a screen `width` x `height`.
    Rect screenRect(float width, float height) const;
};

}  // namespace cb
