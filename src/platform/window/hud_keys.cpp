/*
 * Turns key events into calls on the HUD widgets that resolve() has looked up; until it has run, a
 * key finds no widget to act on. Buttons and the brake answer at once in keyDown() and keyUp(),
 * while the two sliders depend on held-key flags that update() reads to keep moving them. Presses
 * and slider moves first pass usable(), but the brake's release does not.
 */
#include "platform/window/hud_keys.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/window/ui_layer.h"

namespace cb::window {
namespace {

// Searches depth first, the object before its children. A matching name without a T does not end
// the search, and the children of a destroyed object are still looked at.
template <class T>
T* findIn(SceneObject& object, std::string_view name) {
    if (object.name() == name && !object.isDestroyed()) {
        if (T* t = object.getComponent<T>())
            return t;
    }
    for (const auto& child : object.children()) {
        if (T* t = findIn<T>(*child, name))
            return t;
    }
    return nullptr;
}

// The names are the outer loop, so an earlier name found in either scene beats a later one; for
// the same name the persistent scene comes before the active one.
template <class T, size_t N>
T* findNamed(World& world, const std::array<std::string_view, N>& names) {
    for (std::string_view name : names) {
        for (int handle : {static_cast<int>(World::kPersistentScene), world.activeScene()}) {
            if (const World::SceneInfo* s = world.scene(handle)) {
                for (const auto& root : s->roots) {
                    if (T* t = findIn<T>(*root, name))
                        return t;
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// Without a UiLayer only the component's own state decides.
bool HudKeys::usable(const Component* c) const {
    return c && c->isActiveAndEnabled() && (!ui_ || ui_->reachable(c));
}

void HudKeys::resolve(World& world) {
    if (resolvedWorld_ == &world && resolvedScene_ == world.activeScene())
        return;
    resolvedWorld_ = &world;
    resolvedScene_ = world.activeScene();
    throttle_ = findNamed<Slider>(world, kThrottleNames);
    turn_ = findNamed<Slider>(world, kTurnNames);
    brake_ = findNamed<PressControl>(world, kBrakeNames);
    openDoor_ = findNamed<Button>(world, kOpenDoorNames);
    closeDoor_ = findNamed<Button>(world, kCloseDoorNames);
    camera_ = findNamed<Button>(world, kCameraNames);
    pause_ = findNamed<Button>(world, kPauseNames);
    resume_ = findNamed<Button>(world, kResumeNames);
    // The flags start afresh with the new widgets, so a key held across a scene change moves
    // nothing until another key-down arrives.
    up_ = down_ = left_ = right_ = false;
}

void HudKeys::clickShown(const Ref<Button>& button) const {
    if (Button* b = button.get(); usable(b))
        b->click();
}

void HudKeys::holdTurn() const {
    Slider* s = turn_.get();
    if (!usable(s) || left_ == right_)
        return;
    const float end = left_ ? s->minValue() : s->maxValue();
    if (s->value() != end)
        s->drag(end);
}

void HudKeys::keyDown(Key key) {
    switch (key) {
        case Key::Up:
        // The target is read from the slider only when neither key was held. A repeated key-down,
        // or the opposite key joining in, therefore keeps the fraction gathered so far.
        case Key::Down:
            if (Slider* s = throttle_.get(); s && !up_ && !down_)
                throttleTarget_ = s->value();
            (key == Key::Up ? up_ : down_) = true;
            break;
        case Key::Space:
            if (PressControl* b = brake_.get(); usable(b))
                b->press();
            break;
        // When the newer key is let go the older one does not take over: both flags are then false
        // until a further key-down.
        case Key::Left:
        case Key::Right:
            // The newer key wins while both are down.
            left_ = key == Key::Left;
            right_ = key == Key::Right;
            holdTurn();
            break;
        case Key::Enter:
            if (usable(openDoor_.get()))
                clickShown(openDoor_);
            else
                clickShown(closeDoor_);
            break;
        case Key::C:
            clickShown(camera_);
            break;
        case Key::P:
            if (usable(pause_.get()))
                clickShown(pause_);
            else
                clickShown(resume_);
            break;
        default:
            break;
    }
}

void HudKeys::keyUp(Key key) {
    switch (key) {
        case Key::Up:
            up_ = false;
            break;
        case Key::Down:
            down_ = false;
            break;
        case Key::Left:
            left_ = false;
            break;
        case Key::Right:
            right_ = false;
            break;
        case Key::Space:
            // A release always goes through, as with the mouse.
            if (PressControl* b = brake_.get(); b && b->isPressed())
                b->release();
            break;
        default:
            break;
    }
}

void HudKeys::update(float seconds) {
    holdTurn();
    Slider* s = throttle_.get();
    // With both keys held the throttle stands still.
    if (!s || up_ == down_ || !usable(s))
        return;
    // The target keeps the fraction a whole-number slider would round away each frame.
    const float rate = (s->maxValue() - s->minValue()) / kThrottleSweepSeconds;
    throttleTarget_ += (up_ ? rate : -rate) * seconds;
    // Stopping at the ends keeps excess from building up, which the opposite key would have to
    // undo first. A slider from 0 to 60 moves 40 a second, so 0.1 s adds 4, and 58 becomes 60, not
    // 62.
    throttleTarget_ = std::clamp(throttleTarget_, s->minValue(), s->maxValue());
    s->drag(throttleTarget_);
}

}  // namespace cb::window
