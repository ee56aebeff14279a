/*
 * Plays a parsed script against the engine. settle() between frames and applyInput() within a
 * frame both call advance(), which hands steps to run() until one must wait, a key is held or a
 * step fails. The position, the frames waited and the held key carry over from call to call, so a
 * caller alternates settle() with frames until done() or failed(). The first failure ends the
 * script for good.
 */
#include "app/script_stepper.h"

#include <variant>

#include "app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/rect_layout.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"

namespace cb::app {
namespace {

// A leading "WxH:" of a rect entry's path: the screen size to lay out for.
void takeScreenSize(std::string& path, float& width, float& height) {
    // The path is changed only when the whole prefix is valid. "800x600:Canvas/Box" gives 800, 600
    // and "Canvas/Box", while "Box:Lid" splits into "Bo" and nothing, fails the digit test and
    // stays a plain path.
    const size_t colon = path.find(':');
    const size_t x = path.find('x');
    if (colon == std::string::npos || x == std::string::npos || x > colon)
        return;
    const std::string w = path.substr(0, x), h = path.substr(x + 1, colon - x - 1);
    // Digits only, because std::stoi would also take signs and leading spaces. Five digits at most
    // keeps the value within int, so stoi cannot throw.
    auto whole = [](const std::string& t) {
        return !t.empty() && t.size() <= 5 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!whole(w) || !whole(h))
        return;
    width = static_cast<float>(std::stoi(w));
    height = static_cast<float>(std::stoi(h));
    path = path.substr(colon + 1);
}

}  // namespace

using Json = nlohmann::json;

// The engine and the host are held by reference and must outlive the stepper.
ScriptStepper::ScriptStepper(std::vector<Step> steps, Engine& engine, RecordingHost& host)
    : steps_(std::move(steps)), engine_(engine), host_(host) {}

// Keeps the first failure. next_ still points at the failing step here, since advance() moves on
// only after a success.
void ScriptStepper::fail(const std::string& what) {
    if (failure_.empty())
        failure_ = "step " + std::to_string(next_) + ": " + what;
}

// A missing object or label means "not yet" rather than a failure, so an until step can wait for
// something that is created later.
bool ScriptStepper::holds(const Step& s) const {
    SceneObject* o = engine_.world().findPath(s.path);
    if (!o)
        return false;
    if (s.condition == Step::Condition::Active)
        return o->activeInHierarchy();
    const TextLabel* label = o->getComponent<TextLabel>();
    return label && label->text == s.equals;
}

bool ScriptStepper::settle() {
    // Passing false adds nothing to a wait, so calling settle() again without a frame in between
    // does not shorten it.
    advance(false);
    return !failed();
}

void ScriptStepper::applyInput(World&) {
    if (failed())
        return;
    // The release has to come before advance(), which runs no step while a key is held. The step
    // after a key step thus starts in the frame that lets the key go.
    if (keyHeld_) {
        engine_.input().releaseKey(heldKey_);
        keyHeld_ = false;
        if (onKey)
            onKey(heldKey_, false);
    }
    advance(true);
}

void ScriptStepper::advance(bool inFrame) {
    // A held key is let go only in a frame's input phase; nothing runs before that.
    while (!failed() && !keyHeld_ && next_ < steps_.size()) {
        // run() returns Done even when it has called fail(), so failed() is asked as well; without
        // that, next_ would move past the step that failed.
        if (run(steps_[next_], inFrame) == Outcome::Wait || failed())
            return;
        ++next_;
        // Each wait starts from zero and does not inherit frames from the step before it.
        waited_ = 0;
    }
}

// Waits, dumps and host settings are handled first, in or out of a frame. What is left is input,
// which returns Wait until a frame's input phase comes.
ScriptStepper::Outcome ScriptStepper::run(const Step& s, bool inFrame) {
    const auto object = [&](const std::string& path) -> SceneObject* {
        SceneObject* o = engine_.world().findPath(path);
        if (!o)
            fail("no object at \"" + path + "\"");
        return o;
    };
    switch (s.kind) {
        case Step::Kind::Frames:
        case Step::Kind::Seconds:
            // For {"frames": 2} reached between frames, two frames raise waited_ to 2, the
            // settle() after them finds the wait over, and a following click lands in the third
            // frame. Reached right after a click, the click's own frame is the first of the two.
            if (waited_ >= s.frames)
                return Outcome::Done;
            waited_ += inFrame;  // this frame is one of those waited for
            return Outcome::Wait;
        case Step::Kind::Until:
            // Asked before the timeout, so a condition that becomes true in the last frame waited
            // for still passes. With a timeout of 0 it must hold at once.
            if (holds(s))
                return Outcome::Done;
            if (waited_ >= s.frames) {
                // Going through Json prints 2.5 as "2.5", where std::to_string would give
                // "2.500000".
                fail("timed out after " + Json(s.timeout).dump() + " s waiting for " +
                     (s.condition == Step::Condition::Active
                          ? "\"" + s.path + "\" to be active"
                          : "\"" + s.path + "\" to read \"" + s.equals + "\""));
                return Outcome::Done;
            }
            waited_ += inFrame;
            return Outcome::Wait;
        case Step::Kind::Dump:
            if (onDump)
                onDump(dump(s));
            return Outcome::Done;
        case Step::Kind::Host:
            host_.setFailing(s.fail);
            return Outcome::Done;
        default:
            break;
    }
    // Input: it belongs to a frame.
    if (!inFrame)
        return Outcome::Wait;
    // These steps finish within the call, so input steps in a row, such as two clicks, all run in
    // the same frame. Only a key step ends the run early.
    switch (s.kind) {
        case Step::Kind::Click:
            if (SceneObject* o = object(s.path)) {
                if (auto* b = o->getComponent<Button>())
                    b->click();
                else
                    fail("\"" + s.path + "\" has no button");
            }
            break;
        case Step::Kind::Press:
        // Nothing is released on its own here. Press, {"frames": 30}, release presses in frame 1
        // and releases in frame 31.
        case Step::Kind::Release:
            if (SceneObject* o = object(s.path)) {
                if (auto* c = o->getComponent<PressControl>())
                    s.kind == Step::Kind::Press ? c->press() : c->release();
                else
                    fail("\"" + s.path + "\" has no press control");
            }
            break;
        case Step::Kind::Slider:
            if (SceneObject* o = object(s.path)) {
                if (auto* sl = o->getComponent<Slider>())
                    sl->drag(static_cast<float>(s.value));
                else
                    fail("\"" + s.path + "\" has no slider");
            }
            break;
        case Step::Kind::Key:
            engine_.input().pressKey(s.path);
            heldKey_ = s.path;
            // Stops advance() after this step, so the game gets one frame with the key down before
            // anything else in the script happens.
            keyHeld_ = true;
            if (onKey)
                onKey(heldKey_, true);
            break;
        case Step::Kind::KeyDown:
            // Leaves keyHeld_ alone, so the script goes on in this same frame and the stepper does
            // not let the key go until a keyUp step.
            engine_.input().pressKey(s.path);
            break;
        case Step::Kind::KeyUp:
            engine_.input().releaseKey(s.path);
            break;
        case Step::Kind::Message:
            sendMessage(engine_.world(), s.object, s.op, s.arg);
            break;
        default:
            break;
    }
    return Outcome::Done;
}

// The answers are stored under the text of their entries, so an entry listed twice shows up once.
// The step number is right because next_ has not moved yet.
Json ScriptStepper::dump(const Step& s) const {
    Json line;
    line["event"] = "dump";
    line["step"] = next_;
    for (const std::string& entry : s.dump) {
        if (entry == "store") {
            Json store = Json::object();
            for (const auto& [key, value] : engine_.store().entries()) {
                // Visiting the variant keeps each value's own type in the JSON. The key is copied
                // into k because a structured binding cannot be captured directly before C++20.
                std::visit([&, k = key](auto v) { store[k] = v; }, value);
            }
            line["store"] = store;
        } else if (entry == "scene") {
            line["scene"] = {{"index", engine_.scenes().activeSceneBuildIndex()},
                             {"name", engine_.scenes().activeSceneName()}};
        } else if (entry == "timeScale") {
            line["timeScale"] = engine_.world().clock().timeScale();
        } else {
            // Only the first colon splits: "rect:800x600:Box" gives "rect" and "800x600:Box", and
            // takeScreenSize() deals with the second part. The parser has made sure that a colon
            // is there.
            const auto colon = entry.find(':');
            const std::string what = entry.substr(0, colon);
            std::string path = entry.substr(colon + 1);
            float width = RectLayout::kReferenceWidth, height = RectLayout::kReferenceHeight;
            if (what == "rect")
                takeScreenSize(path, width, height);
            SceneObject* o = engine_.world().findPath(path);
            // Stays null when the object, its component or its layout is not found, so a missing
            // object can be told from an inactive one, which answers false.
            Json answer = nullptr;
            if (o && what == "active") {
                answer = o->activeInHierarchy();
            } else if (o && what == "text") {
                if (const auto* t = o->getComponent<TextLabel>())
                    answer = t->text;
            } else if (o && what == "slider") {
                if (const auto* sl = o->getComponent<Slider>())
                    answer = sl->value();
            } else if (o && what == "rect") {
                // Laid out as the window lays it out on a screen of that size.
                LayoutFrame f;
                if (layoutFrameOf(*o, width, height, f))
                    answer = {f.rect.x, f.rect.y, f.rect.width, f.rect.height};
            }
            line[entry] = answer;
        }
    }
    return line;
}

}  // namespace cb::app
