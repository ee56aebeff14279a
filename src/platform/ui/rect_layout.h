// Where a widget's object sits on the screen, for the window to draw and hit-test it.
//
// Units are those of the canvas's reference screen (see canvas_scaler.h), y down.
// A rectangle is anchored to its parent's: the nearest ancestor with a RectLayout, else
// the canvas. "anchorMin" and "anchorMax" are points of the parent's rectangle
// ([0, 0] top left .. [1, 1] bottom right); "offsetMin" and "offsetMax" move the
// rectangle's top-left and bottom-right corners from them. Equal anchors keep a fixed
// size at a fixed distance from that point; anchors apart stretch with the parent.
//     {"type": "RectLayout", "anchorMin": [1, 1], "anchorMax": [1, 1],
//      "offsetMin": [-180, -160], "offsetMax": [-40, -20]}      140 x 140, bottom right
//     {"type": "RectLayout", "anchorMax": [1, 1]}               fills the parent
//
// The object's own transform then offsets the rectangle: its local x and y move it
// (y up, as in the world), its local scale scales it about "pivot" ([0.5, 0.5], the
// middle), and both carry on to the children. So a scroll or a slide that moves an
// object moves what the player sees.
//
// The older form "rect": [x, y, width, height] places the rectangle in reference units
// on the canvas itself, kept at its distance from the canvas's point "anchor".
//     {"type": "RectLayout", "rect": [1100, 560, 140, 140], "anchor": [1, 1]}
//
// "blocking": true marks a modal panel: it takes the pointer inside its rectangle, and
// while it is shown nothing drawn before it takes keys or clicks.
// "mask": true clips what lies below it to its rectangle: a scrolled row shows and
// takes the pointer only inside its view.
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
    bool overlaps(Rect o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    // The part of this rectangle inside `o` (width and height 0 when none).
    Rect intersect(Rect o) const;
    friend constexpr bool operator==(Rect, Rect) = default;
};

template <>
struct FieldCodec<Rect> {
    static void read(Rect& out, const nlohmann::json& j, FieldContext& ctx);
};

// A laid-out rectangle in pixels and the pixels one reference unit takes in it.
struct LayoutFrame {
    Rect rect;
    Vec2 unit{1, 1};
};

class RectLayout : public Component {
  public:
    ~RectLayout() override;  // in the .cpp, with the registration
    static constexpr float kReferenceWidth = 1280;
    static constexpr float kReferenceHeight = 720;
    static constexpr Rect kNoRect{0, 0, -1, -1};

    Vec2 anchorMin, anchorMax;
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offsetMin, offsetMax;
    bool blocking = false;
    bool mask = false;

    // The older form: used when `rect` is set (width and height of 0 or more).
    Rect rect = kNoRect;
    Vec2 anchor;
    bool absolute() const { return rect.width >= 0 && rect.height >= 0; }

    // Where the object goes inside `parent` on `canvas`, its transform applied.
    LayoutFrame place(const LayoutFrame& parent, const LayoutFrame& canvas) const;
    // The same without a transform (or with one that is at rest).
    LayoutFrame anchored(const LayoutFrame& parent, const LayoutFrame& canvas) const;

    // The rectangle in pixels on a canvas scaled by the screen's height (the default
    // canvas, see canvas_scaler.h) of a screen `width` x `height`.
    Rect screenRect(float width, float height) const;
};

// Where `object` is laid out on a screen of `width` x `height` pixels, as the window lays
// it out: the frames of its ancestors from the root down, each canvas scaler starting
// over on the whole screen. False (and `out` untouched) when no layout or canvas applies
// to it (the window then puts a widget in its fallback column). Masks are not applied.
class SceneObject;
bool layoutFrameOf(const SceneObject& object, float width, float height, LayoutFrame& out);

}  // namespace cb
