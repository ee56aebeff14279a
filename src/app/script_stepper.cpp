#include "app/script_stepper.h"

#include "app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"

namespace cb::app {

ScriptStepper::ScriptStepper(std::vector<Step> steps, Engine& engine, RecordingHost& host)
    : steps_(std::move(steps)), engine_(engine), host_(host) {}

bool ScriptStepper::fail(const std::string& what) {
    failure_ = "step " + std::to_string(next_) + ": " + what;
    return false;
}

bool ScriptStepper::holds(const Step& s) const {
    SceneObject* o = engine_.world().findPath(s.path);
    if (!o)
        return false;
    if (s.condition == Step::Condition::Active)
        return o->activeInHierarchy();
    const TextLabel* label = o->getComponent<TextLabel>();
    return label && label->text == s.equals;
}

bool ScriptStepper::beforeFrame() {
    if (!failure_.empty())
        return false;
    if (keyHeld_) {
        engine_.input().releaseKey(heldKey_);
        keyHeld_ = false;
        if (onKey)
            onKey(heldKey_, false);
    }
    while (next_ < steps_.size()) {
        const size_t at = next_;
        const bool finished = run(steps_[at]);
        if (!failure_.empty())
            return false;
        if (!finished)
            return true;
        ++next_;
        waited_ = 0;
        if (keyHeld_)
            return true;  // the key is held through the coming frame
    }
    return true;
}

bool ScriptStepper::run(const Step& s) {
    auto object = [&](const std::string& path) -> SceneObject* {
        SceneObject* o = engine_.world().findPath(path);
        if (!o)
            fail("no object at \"" + path + "\"");
        return o;
    };
    switch (s.kind) {
        case Step::Kind::Frames:
        case Step::Kind::Seconds:
            return waited_++ >= s.frames;
        case Step::Kind::Click:
            if (SceneObject* o = object(s.path)) {
                if (auto* b = o->getComponent<Button>())
                    b->click();
                else
                    fail("\"" + s.path + "\" has no button");
            }
            return true;
        case Step::Kind::Press:
        case Step::Kind::Release:
            if (SceneObject* o = object(s.path)) {
                if (auto* c = o->getComponent<PressControl>())
                    s.kind == Step::Kind::Press ? c->press() : c->release();
                else
                    fail("\"" + s.path + "\" has no press control");
            }
            return true;
        case Step::Kind::Slider:
            if (SceneObject* o = object(s.path)) {
                if (auto* sl = o->getComponent<Slider>())
                    sl->drag(static_cast<float>(s.value));
                else
                    fail("\"" + s.path + "\" has no slider");
            }
            return true;
        case Step::Kind::Key:
            engine_.input().pressKey(s.path);
            heldKey_ = s.path;
            keyHeld_ = true;
            if (onKey)
                onKey(heldKey_, true);
            return true;
        case Step::Kind::Message:
            sendMessage(engine_.world(), s.object, s.op, s.arg);
            return true;
        case Step::Kind::Until:
            if (holds(s))
                return true;
            if (waited_++ >= s.frames) {
                fail("timed out waiting for \"" + s.path + "\"");
                return true;
            }
            return false;
        case Step::Kind::Dump:
            // The window keeps no event log; the runner's dumps say nothing here.
            return true;
        case Step::Kind::Host:
            host_.setFailing(s.fail);
            return true;
    }
    return true;
}

}  // namespace cb::app
