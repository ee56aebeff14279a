/*
 * Builds a flat list of the widgets on screen and routes the mouse through it. gather() resets the
 * list and walks the scenes; walk() passes a Place down the tree, carrying the frame, canvas and
 * clip that children start from. List order is drawing order, so topmostAt() searches from the
 * back, and the pointer calls act on what it finds. Items hold plain pointers, so the list must be
 * gathered again once its objects are gone, while what the mouse holds is kept by Ref between
 * calls.
 */
#include "platform/window/ui_layer.h"

#include <algorithm>
#include <typeinfo>

#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/image.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"

namespace cb::window {

void UiLayer::gather(World& world, float width, float height, std::vector<Renderer*>* renderers) {
    items_.clear();
    if (renderers)
        renderers->clear();
    width_ = width;
    height_ = height;
    fallbackSlots_ = 0;
    lastBlocking_ = -1;
    // The survivors first, then the active scene: a load replaces every other scene.
    walkScene(world, World::kPersistentScene, renderers);
    if (world.activeScene() != World::kPersistentScene)
        walkScene(world, world.activeScene(), renderers);
}

void UiLayer::walkScene(World& world, int handle, std::vector<Renderer*>* renderers) {
    if (const World::SceneInfo* s = world.scene(handle)) {
        Place root;
        root.frame = root.canvas = CanvasScaler::defaultFrame(width_, height_);
        root.clip = root.frame.rect;
        for (const auto& r : s->roots)
            walk(*r, root, renderers);
    }
}

void UiLayer::walk(SceneObject& object, const Place& place, std::vector<Renderer*>* renderers) {
    // Returning here drops the whole subtree, not just this object.
    if (!object.activeInHierarchy() || object.isDestroyed())
        return;
    UiItem item;
    item.object = &object;
    const RectLayout* layout = nullptr;
    const CanvasScaler* scaler = nullptr;
    // Exact types: the walk visits every object each frame, so no casts down hierarchies.
    for (const auto& c : object.components()) {
        Component* p = c.get();
        // A disabled component counts as absent: with its layout disabled, an object is placed as
        // if it had none.
        if (p->isDestroyed() || !p->enabled())
            continue;
        const std::type_info& t = typeid(*p);
        if (t == typeid(Renderer)) {
            if (renderers)
                renderers->push_back(static_cast<Renderer*>(p));
        } else if (t == typeid(RectLayout)) {
            layout = layout ? layout : static_cast<RectLayout*>(p);
        } else if (t == typeid(CanvasScaler)) {
            scaler = scaler ? scaler : static_cast<CanvasScaler*>(p);
        } else if (t == typeid(Button)) {
            item.button = item.button ? item.button : static_cast<Button*>(p);
        } else if (t == typeid(PressControl)) {
            item.press = item.press ? item.press : static_cast<PressControl*>(p);
        } else if (t == typeid(Slider)) {
            item.slider = item.slider ? item.slider : static_cast<Slider*>(p);
        } else if (t == typeid(TextLabel)) {
            item.label = item.label ? item.label : static_cast<TextLabel*>(p);
        } else if (t == typeid(Image)) {
            item.image = item.image ? item.image : static_cast<Image*>(p);
        }
    }
    Place below = place;
    if (scaler) {
        // A canvas starts the layout over on the whole window.
        below.frame = below.canvas = scaler->frame(width_, height_);
        // The clip starts over as well, so masks above the canvas do not cut its children.
        below.clip = below.frame.rect;
        below.laidOut = true;
    }
    item.blocking = layout && layout->blocking;
    const bool widget = item.interactive() || item.label || item.image || item.blocking;
    if (layout) {
        below.frame = layout->place(below.frame, below.canvas);
        below.laidOut = true;
        item.rect = below.frame.rect;
        if (item.image && object.transform().localRotation() != Quat{})
            item.angle = object.transform().localEulerAngles().z;
    } else if (widget && below.laidOut) {
        item.rect = below.frame.rect;
    } else if (widget) {
        const float scale = height_ / RectLayout::kReferenceHeight;
        // In reference units the slots start at y = 24, 100 and 176, a step of 64 + 12.
        const float y = kFallbackSlot.y + fallbackSlots_ * (kFallbackSlot.height + kFallbackGap);
        item.rect = {kFallbackSlot.x * scale, y * scale, kFallbackSlot.width * scale,
                     kFallbackSlot.height * scale};
        ++fallbackSlots_;
        below.frame.rect = item.rect;
        below.laidOut = true;
    }
    if (widget) {
        item.unit = below.frame.unit.y;
        // Cut by the clip from above, not by its own: a mask limits its children and leaves its
        // own widget whole.
        item.shown = item.rect.intersect(place.clip);
        item.clipped = !(item.shown == item.rect);
        // Wholly outside its mask: neither drawn nor under the pointer.
        if (item.shown.width > 0 && item.shown.height > 0) {
            if (item.blocking)
                lastBlocking_ = static_cast<long>(items_.size());
            items_.push_back(item);
        }
    }
    if (layout && layout->mask)
        below.clip = below.clip.intersect(below.frame.rect);
    for (const auto& child : object.children())
        walk(*child, below, renderers);
}

bool UiLayer::reachable(const UiItem& item) const {
    // Compares addresses, so `item` has to be an element of items_, not a copy. With lastBlocking_
    // at 3, items 0 to 2 are out of reach and those from 3 on are not.
    return lastBlocking_ < 0 || &item >= &items_[static_cast<size_t>(lastBlocking_)];
}

bool UiLayer::reachable(const Component* c) const {
    if (!c)
        return false;
    for (const UiItem& it : items_) {
        if (it.object == &c->object())
            return reachable(it);
    }
    return false;
}

void UiLayer::labels(std::vector<LabelShown>& out) const {
    out.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        const UiItem& it = items_[i];
        if (!it.label || it.label->text.empty())
            continue;
        LabelShown shown{&it.label->text, it.shown, false};
        // Starts after the label's own item, so an image or face on the same object does not count
        // as covering it.
        for (size_t k = i + 1; k < items_.size() && !shown.covered; ++k) {
            const UiItem& later = items_[k];
            shown.covered = (later.image || later.interactive()) && later.shown.overlaps(it.shown);
        }
        out.push_back(shown);
    }
}

const UiItem* UiLayer::topmostAt(Vec2 p) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        // The first match from the top ends the search: a blocking panel without a control yields
        // null, so nothing beneath it gets the press.
        if ((it->interactive() || it->blocking) && it->shown.contains(p))
            return it->interactive() ? &*it : nullptr;
    }
    return nullptr;
}

float UiLayer::sliderValueAt(const Slider& slider, Rect rect, Vec2 p) {
    float t = 0;
    // Screen y grows downwards, hence the 1 - for upright sliders: y 100, height 200 and a pointer
    // at 150 give t = 0.75, or 7.5 on a range of 0 to 10.
    if (rect.height > rect.width)
        t = rect.height > 0 ? 1 - (p.y - rect.y) / rect.height : 0;
    else
        t = rect.width > 0 ? (p.x - rect.x) / rect.width : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return slider.minValue() + t * (slider.maxValue() - slider.minValue());
}

void UiLayer::pointerDown(Vec2 p) {
    // Releases a press control still held if no pointerUp() came for the last press.
    cancelPointer();
    const UiItem* item = topmostAt(p);
    if (!item)
        return;
    // Kept so that a drag goes on by the rectangle it began with, even with the pointer outside it
    // or the layout changed.
    heldRect_ = item->rect;
    if (item->slider) {
        heldSlider_ = item->slider;
        item->slider->drag(sliderValueAt(*item->slider, item->rect, p));
    } else if (item->press) {
        // Held only if press() returned true, so release() is not called for a refused press.
        if (item->press->press())
            heldPress_ = item->press;
    } else if (item->button) {
        heldButton_ = item->button;
    }
}

void UiLayer::pointerMove(Vec2 p) {
    if (Slider* s = heldSlider_.get())
        s->drag(sliderValueAt(*s, heldRect_, p));
}

void UiLayer::pointerUp(Vec2 p) {
    if (Button* b = heldButton_.get()) {
        // Clicked only when let go over the same button, wherever it sits now.
        const UiItem* item = topmostAt(p);
        // Cleared before click(), so the button is no longer held while the click's effects run.
        heldButton_ = nullptr;
        if (item && item->button == b)
            b->click();
    }
    if (PressControl* c = heldPress_.get()) {
        heldPress_ = nullptr;
        c->release();
    }
    heldSlider_ = nullptr;
}

void UiLayer::cancelPointer() {
    heldButton_ = nullptr;
    heldSlider_ = nullptr;
    // Unlike a button, which is dropped without a click, a held press control still gets its
    // release().
    if (PressControl* c = heldPress_.get()) {
        heldPress_ = nullptr;
        c->release();
    }
}

}  // namespace cb::window
