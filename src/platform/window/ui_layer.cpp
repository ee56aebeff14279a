#include "platform/window/ui_layer.h"

#include <algorithm>
#include <typeinfo>

#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/ui/button.h"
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
    // The survivors first, then the active scene: a load replaces every other scene.
    walkScene(world, World::kPersistentScene, renderers);
    if (world.activeScene() != World::kPersistentScene)
        walkScene(world, world.activeScene(), renderers);
}

void UiLayer::walkScene(World& world, int handle, std::vector<Renderer*>* renderers) {
    if (const World::SceneInfo* s = world.scene(handle)) {
        for (const auto& root : s->roots)
            walk(*root, nullptr, renderers);
    }
}

void UiLayer::walk(SceneObject& object, const UiItem* owner, std::vector<Renderer*>* renderers) {
    if (!object.activeInHierarchy() || object.isDestroyed())
        return;
    UiItem item;
    item.object = &object;
    const RectLayout* layout = nullptr;
    // Exact types: the walk visits every object each frame, so no casts down hierarchies.
    for (const auto& c : object.components()) {
        Component* p = c.get();
        if (p->isDestroyed() || !p->enabled())
            continue;
        const std::type_info& t = typeid(*p);
        if (t == typeid(Renderer)) {
            if (renderers)
                renderers->push_back(static_cast<Renderer*>(p));
        } else if (t == typeid(RectLayout)) {
            layout = layout ? layout : static_cast<RectLayout*>(p);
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
    const bool widget = item.interactive() || item.label || item.image;
    const UiItem* childOwner = owner;
    if (widget) {
        if (layout) {
            item.rect = layout->screenRect(width_, height_);
        } else if (owner) {
            item.rect = owner->rect;
        } else {
            const float scale = height_ / RectLayout::kReferenceHeight;
            const float y =
                kFallbackSlot.y + fallbackSlots_ * (kFallbackSlot.height + kFallbackGap);
            item.rect = {kFallbackSlot.x * scale, y * scale, kFallbackSlot.width * scale,
                         kFallbackSlot.height * scale};
            ++fallbackSlots_;
        }
        items_.push_back(item);
        childOwner = &items_.back();
    }
    // items_ may grow below: keep the owner by index, not by pointer.
    const size_t ownerIndex = childOwner ? static_cast<size_t>(childOwner - items_.data()) : 0;
    for (const auto& child : object.children()) {
        const UiItem* o = childOwner ? &items_[ownerIndex] : nullptr;
        walk(*child, o, renderers);
    }
}

namespace {

bool overlaps(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

}  // namespace

void UiLayer::labels(std::vector<LabelShown>& out) const {
    out.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        const UiItem& it = items_[i];
        if (!it.label || it.label->text.empty())
            continue;
        LabelShown shown{&it.label->text, it.rect, false};
        for (size_t k = i + 1; k < items_.size() && !shown.covered; ++k) {
            const UiItem& later = items_[k];
            shown.covered = (later.image || later.interactive()) && overlaps(later.rect, it.rect);
        }
        out.push_back(shown);
    }
}

const UiItem* UiLayer::topmostAt(Vec2 p) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->interactive() && it->rect.contains(p))
            return &*it;
    }
    return nullptr;
}

float UiLayer::sliderValueAt(const Slider& slider, Rect rect, Vec2 p) {
    float t = 0;
    if (rect.height > rect.width)
        t = rect.height > 0 ? 1 - (p.y - rect.y) / rect.height : 0;
    else
        t = rect.width > 0 ? (p.x - rect.x) / rect.width : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return slider.minValue() + t * (slider.maxValue() - slider.minValue());
}

void UiLayer::pointerDown(Vec2 p) {
    cancelPointer();
    const UiItem* item = topmostAt(p);
    if (!item)
        return;
    heldRect_ = item->rect;
    if (item->slider) {
        heldSlider_ = item->slider;
        item->slider->drag(sliderValueAt(*item->slider, item->rect, p));
    } else if (item->press) {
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
    if (PressControl* c = heldPress_.get()) {
        heldPress_ = nullptr;
        c->release();
    }
}

}  // namespace cb::window
