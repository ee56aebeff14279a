// The interface widgets as the window shows them, and what the mouse does to them.
//
// Each frame gather() walks the loaded scenes depth first and lists every active object
// that carries a widget (button, press control, slider, label, image) or a blocking
// layout, in drawing order, with its rectangle on the screen: laid out by its RectLayout
// inside its parent's (see rect_layout.h) on the canvas of the nearest CanvasScaler above
// it, else the rectangle of its nearest laid-out ancestor (a caption on a button or a
// panel), else a slot in a column down the left edge, so that scenes without layouts
// still show and work. A layout marked "mask" clips what lies below it.
//
// The mouse acts exactly as the headless script does: a button is clicked when the mouse
// goes up over the button it went down on; a press control is pressed when the mouse
// goes down on it and released when it comes up (anywhere); a slider is dragged to the
// value under the mouse while the mouse is down. The topmost widget under the mouse takes
// it; a blocking panel on top takes it and does nothing with it, and while one is shown
// nothing drawn before it is reachable (see reachable()). The widgets' own checks
// (active, enabled, interactable) decide as they do headless.
#pragma once

#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/ui/rect_layout.h"

namespace cb {
class World;
class SceneObject;
class Button;
class PressControl;
class Slider;
class TextLabel;
class Image;
class Renderer;
class Component;
}  // namespace cb

namespace cb::window {

struct UiItem {
    SceneObject* object = nullptr;
    Rect rect;   // laid out, before clipping
    Rect shown;  // the part inside its mask: what is drawn and takes the pointer
    bool clipped = false;
    bool blocking = false;
    float unit = 1;   // pixels a reference unit takes here (text sizes scale by it)
    float angle = 0;  // degrees its own z rotation turns its image, anticlockwise
    Button* button = nullptr;
    PressControl* press = nullptr;
    Slider* slider = nullptr;
    TextLabel* label = nullptr;
    Image* image = nullptr;
    bool interactive() const { return button || press || slider; }
};

class UiLayer {
  public:
    // Slots of the fallback column, in reference units (see rect_layout.h).
    static constexpr Rect kFallbackSlot{24, 24, 320, 64};
    static constexpr float kFallbackGap = 12;

    // Lists the widgets of `world` on a screen of `width` x `height` pixels; also lists
    // the enabled renderers of active objects into `renderers` when given. Reuses its
    // storage: no allocation once the lists have grown.
    void gather(World& world, float width, float height,
                std::vector<Renderer*>* renderers = nullptr);
    const std::vector<UiItem>& items() const { return items_; }

    // Whether the player can reach the item (or the widget `c`) now: no blocking panel
    // of the last gather is drawn over it. A widget not shown is not reachable.
    bool reachable(const UiItem& item) const;
    bool reachable(const Component* c) const;
    // Whether a blocking panel was shown in the last gather.
    bool blocked() const { return lastBlocking_ >= 0; }

    // A label as drawn: its text, its rectangle and whether something drawn after it
    // (a picture, a button face or a slider) overlaps it.
    struct LabelShown {
        const std::string* text = nullptr;
        Rect rect;
        bool covered = false;
    };
    // The labels with text of the last gather, in drawing order.
    void labels(std::vector<LabelShown>& out) const;

    // Mouse events, in pixels of the same screen.
    void pointerDown(Vec2 p);
    void pointerMove(Vec2 p);
    void pointerUp(Vec2 p);
    // Lets go of whatever is held, as if the mouse came up outside (focus lost).
    void cancelPointer();

    // The slider value under `p` for a slider drawn in `rect`: along the longer side,
    // left to right or bottom to top.
    static float sliderValueAt(const Slider& slider, Rect rect, Vec2 p);

  private:
    void walkScene(World& world, int handle, std::vector<Renderer*>* renderers);
    struct Place {
        LayoutFrame frame, canvas;
        Rect clip;
        bool laidOut = false;  // frame comes from a layout or a widget above
    };
    void walk(SceneObject& object, const Place& place, std::vector<Renderer*>* renderers);
    const UiItem* topmostAt(Vec2 p) const;

    std::vector<UiItem> items_;
    float width_ = RectLayout::kReferenceWidth, height_ = RectLayout::kReferenceHeight;
    int fallbackSlots_ = 0;
    long lastBlocking_ = -1;

    Ref<Button> heldButton_;
    Ref<PressControl> heldPress_;
    Ref<Slider> heldSlider_;
    Rect heldRect_;
};

}  // namespace cb::window
