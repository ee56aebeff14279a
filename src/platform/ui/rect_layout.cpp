/*
 * Computes where an object lies on the screen in pixels. layoutFrameOf() walks from the root down
 * to the object, carrying a current frame and a canvas frame: an enabled scaler restarts both, and
 * an enabled layout replaces only the current one through place(). That method takes the
 * untransformed rectangle from anchored() and applies the object's position and scale.
 */
#include "platform/ui/rect_layout.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/ui/canvas_scaler.h"

namespace cb {

RectLayout::~RectLayout() = default;

CB_REGISTER_COMPONENT(RectLayout, b) {
    b.field("anchorMin", &RectLayout::anchorMin);
    b.field("anchorMax", &RectLayout::anchorMax);
    b.field("pivot", &RectLayout::pivot);
    b.field("offsetMin", &RectLayout::offsetMin);
    b.field("offsetMax", &RectLayout::offsetMax);
    b.field("blocking", &RectLayout::blocking);
    b.field("mask", &RectLayout::mask);
    b.field("rect", &RectLayout::rect);
    b.field("anchor", &RectLayout::anchor);
}

void FieldCodec<Rect>::read(Rect& out, const nlohmann::json& j, FieldContext& ctx) {
    float v[4];
    if (!detail::readFloats(j, v, 4, ctx))
        return;
    // A negative size is the mark of an unset rect (see kNoRect and absolute()), so data may not
    // supply one.
    if (v[2] < 0 || v[3] < 0)
        return ctx.fail("[x, y, width, height] with width and height of 0 or more");
    out = {v[0], v[1], v[2], v[3]};
}

Rect Rect::intersect(Rect o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Rectangles that merely touch also count as having no common part.
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

LayoutFrame RectLayout::anchored(const LayoutFrame& parent, const LayoutFrame& canvas) const {
    if (absolute()) {
        // Kept at its distance from the canvas's anchor point, in scaled units.
        const Rect& c = canvas.rect;
        // Example: rect [1100, 560, 140, 140] with anchor [1, 1] on a 1920 x 1080 canvas at unit
        // 1.5 gives x = 1920 + (1100 - 1280) * 1.5 = 1650, y = 840 and a size of 210 x 210.
        const float ax = anchor.x * kReferenceWidth, ay = anchor.y * kReferenceHeight;
        return {{c.x + anchor.x * c.width + (rect.x - ax) * canvas.unit.x,
                 c.y + anchor.y * c.height + (rect.y - ay) * canvas.unit.y,
                 rect.width * canvas.unit.x, rect.height * canvas.unit.y},
                canvas.unit};
    }
    const Rect& p = parent.rect;
    const float x0 = p.x + anchorMin.x * p.width + offsetMin.x * parent.unit.x;
    const float y0 = p.y + anchorMin.y * p.height + offsetMin.y * parent.unit.y;
    const float x1 = p.x + anchorMax.x * p.width + offsetMax.x * parent.unit.x;
    const float y1 = p.y + anchorMax.y * p.height + offsetMax.y * parent.unit.y;
    // Offsets that make the corners cross give a size of 0, never a negative one.
    return {{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}, parent.unit};
}

LayoutFrame RectLayout::place(const LayoutFrame& parent, const LayoutFrame& canvas) const {
    LayoutFrame f = anchored(parent, canvas);
    const Transform& t = object().transform();
    const Vec3 at = t.localPosition(), scale = t.localScale();
    Rect& r = f.rect;
    // y up in the transform, down on the screen.
    r.x += at.x * f.unit.x;
    r.y -= at.y * f.unit.y;
    if (scale.x != 1 || scale.y != 1) {
        // The pivot is taken from the rectangle after the move. With x 100, width 40, pivot 0.5
        // and scale 2, px is 120, so x becomes 80 and the width 80. A negative scale counts as 0
        // and collapses the rectangle onto the pivot.
        const float px = r.x + pivot.x * r.width, py = r.y + pivot.y * r.height;
        const float sx = std::max(0.0f, scale.x), sy = std::max(0.0f, scale.y);
        r = {px + (r.x - px) * sx, py + (r.y - py) * sy, r.width * sx, r.height * sy};
        // The unit shrinks or grows too, so offsets of children scale along with their parent.
        f.unit = {f.unit.x * sx, f.unit.y * sy};
    }
    return f;
}

namespace {

// The frame below `object` (what its children are laid out in) and the canvas it is on;
// `laidOut` tells whether a layout or canvas was met on the way.
void frameBelow(const SceneObject& object, float width, float height, LayoutFrame& frame,
                LayoutFrame& canvas, bool& laidOut) {
    // Ancestors are handled first, so frame and canvas already hold the parent's result when this
    // object's own components are applied.
    if (const SceneObject* parent = object.parent()) {
        frameBelow(*parent, width, height, frame, canvas, laidOut);
    } else {
        frame = canvas = CanvasScaler::defaultFrame(width, height);
        laidOut = false;
    }
    // The scaler comes before the layout, so an object with both is placed within its own canvas.
    // A disabled or destroyed component is ignored, and children then use the frame inherited from
    // above.
    const auto* scaler = object.getComponent<CanvasScaler>();
    if (scaler && scaler->enabled() && !scaler->isDestroyed()) {
        frame = canvas = scaler->frame(width, height);
        laidOut = true;
    }
    const auto* layout = object.getComponent<RectLayout>();
    if (layout && layout->enabled() && !layout->isDestroyed()) {
        frame = layout->place(frame, canvas);
        laidOut = true;
    }
}

}  // namespace

bool layoutFrameOf(const SceneObject& object, float width, float height, LayoutFrame& out) {
    LayoutFrame frame, canvas;
    bool laidOut = false;
    frameBelow(object, width, height, frame, canvas, laidOut);
    if (laidOut)
        out = frame;
    return laidOut;
}

Rect RectLayout::screenRect(float width, float height) const {
    const LayoutFrame canvas = CanvasScaler::defaultFrame(width, height);
    // The default canvas serves as both parent and canvas, so ancestors and the object's transform
    // play no part.
    return anchored(canvas, canvas).rect;
}

}  // namespace cb
