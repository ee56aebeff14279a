#include "platform/ui/rect_layout.h"

#include "platform/core/type_registry.h"

namespace cb {

RectLayout::~RectLayout() = default;

CB_REGISTER_COMPONENT(RectLayout, b) {
    b.field("rect", &RectLayout::rect);
    b.field("anchor", &RectLayout::anchor);
}

void FieldCodec<Rect>::read(Rect& out, const nlohmann::json& j, FieldContext& ctx) {
    float v[4];
    if (!detail::readFloats(j, v, 4, ctx))
        return;
    if (v[2] < 0 || v[3] < 0)
        return ctx.fail("[x, y, width, height] with width and height of 0 or more");
    out = {v[0], v[1], v[2], v[3]};
}

Rect RectLayout::screenRect(float width, float height) const {
    const float scale = height / kReferenceHeight;
    // Keep the offset from the anchor point, scaled; the anchor point itself follows the screen.
    const float ax = anchor.x * kReferenceWidth, ay = anchor.y * kReferenceHeight;
    return {anchor.x * width + (rect.x - ax) * scale, anchor.y * height + (rect.y - ay) * scale,
            rect.width * scale, rect.height * scale};
}

}  // namespace cb
