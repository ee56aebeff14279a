/*
 * Turns real time into fixed-length logic frames and feeds the host's queued input into them. The
 * post functions check an input and queue it in the inbox; advance() runs engine frames, and
 * frameInput(), registered with the world as a system, drains the inbox and passes each item on.
 * Touches go through applyPointer() to the widget layer, whose rectangles gatherWidgets()
 * rebuilds. The same rectangles answer state("widget:..."), so both use one coordinate system.
 */
#include "app/jni_lib/hosted_game.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "shell/AdController.h"

namespace cb::app {
namespace {

using Json = nlohmann::json;

// Text the game holds is UTF-8; anything that is not comes out as U+FFFD, never a throw.
std::string text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

EngineConfig engineConfig(const HostedGameConfig& c) {
    EngineConfig e;
    e.dataDir = c.dataDir;
    e.storePath = c.storePath;
    e.seed = c.seed;
    e.frameSeconds = HostedGame::kFrameSeconds;
    return e;
}

}  // namespace

HostedGame::HostedGame(const HostedGameConfig& config, HostBridge& host)
    : inbox_(config.inboxCapacity), engine_(engineConfig(config), host) {
    // Room for a full inbox is set aside once; the clear() at the end of frameInput() keeps a
    // vector's capacity.
    taken_.reserve(inbox_.capacity());
    // Review mode is the host's to choose, as the runner's flag is.
    AdController::reviewModeOverride = config.reviewMode ? std::optional<bool>(true) : std::nullopt;
    engine_.world().addSystem(*this);
    if (!engine_.scenes().loadScene(0)) {
        // A constructor that throws never gets its destructor run, so the registration and the
        // static override are undone by hand here.
        engine_.world().removeSystem(*this);
        AdController::reviewModeOverride.reset();
        throw std::runtime_error("the start scene could not be loaded from \"" + config.dataDir +
                                 "\"");
    }
}

HostedGame::~HostedGame() {
    // Members are destroyed after this body, so engine_ is still alive and the world lets go of
    // this object before its parts disappear.
    engine_.world().removeSystem(*this);
    AdController::reviewModeOverride.reset();
}

int HostedGame::advance(double seconds) {
    // NaN compares false with everything, so the sign test alone would let it through and it would
    // stay in carried_.
    if (!std::isfinite(seconds) || seconds < 0)
        throw std::invalid_argument("a frame's time must be a finite number of seconds, 0 or more");
    if (paused_) {
        wasPaused_ = true;
        return 0;
    }
    if (wasPaused_) {
        // The time spent paused is not game time.
        wasPaused_ = false;
        // Drops the fraction of a frame left from before the pause; the seconds passed to this
        // call still count.
        carried_ = 0;
    }
    carried_ += seconds;
    int ran = 0;
    // From an empty carry, 0.04 s runs two frames and keeps about 0.0067 s; 0.5 s runs ten and the
    // remaining 0.33 s is dropped below. Quitting is tested before each frame, so a quit requested
    // inside one stops the rest.
    while (carried_ >= kFrameSeconds && ran < kMaxFramesPerAdvance && !quitRequested()) {
        carried_ -= kFrameSeconds;
        engine_.frame();
        ++frames_;
        ++ran;
    }
    // Behind by more than the frames allowed: the rest is dropped, not owed.
    if (ran == kMaxFramesPerAdvance && carried_ >= kFrameSeconds)
        carried_ = 0;
    return ran;
}

bool HostedGame::postMessage(std::string object, std::string op, Value arg) {
    HostInput in;
    in.kind = HostInput::Kind::Message;
    in.object = std::move(object);
    in.name = std::move(op);
    in.arg = std::move(arg);
    return inbox_.post(std::move(in));
}

bool HostedGame::postPointer(int32_t id, float x, float y, PointerPhase phase) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // A number cast to PointerPhase can lie outside these four values; it is refused here because
    // applyPointer() has no case for it.
    switch (phase) {
        case PointerPhase::Down:
        case PointerPhase::Up:
        case PointerPhase::Move:
        case PointerPhase::Cancel:
            break;
        default:
            return false;
    }
    HostInput in;
    in.kind = HostInput::Kind::Pointer;
    in.pointerId = id;
    in.x = x;
    in.y = y;
    in.phase = phase;
    return inbox_.post(std::move(in));
}

bool HostedGame::postKey(std::string_view name) {
    if (!keyFromName(name))
        return false;
    HostInput in;
    in.kind = HostInput::Kind::Key;
    // The name is copied because the caller's characters may be gone by the time a frame reads
    // them; frameInput() looks the key up again.
    in.name = std::string(name);
    return inbox_.post(std::move(in));
}

bool HostedGame::resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return false;
    // Only stored here; the widgets are laid against the new size at the next gatherWidgets().
    width_ = width;
    height_ = height;
    return true;
}

void HostedGame::gatherWidgets() {
    ui_.gather(engine_.world(), static_cast<float>(width_.load()),
               static_cast<float>(height_.load()));
}

void HostedGame::frameInput(World& world) {
    Input& input = engine_.input();
    // A key arrives held for one frame: it comes up at the start of the next.
    for (size_t k = 0; k < held_.size(); ++k) {
        // Releases come before the inbox is read, so the same key posted for two successive frames
        // counts as two presses.
        if (held_[k]) {
            input.releaseKey(static_cast<Key>(k));
            held_[k] = false;
        }
    }
    inbox_.take(taken_);
    bool gathered = false;
    for (const HostInput& in : taken_) {
        switch (in.kind) {
            case HostInput::Kind::Message:
                sendMessage(world, in.object, in.name, in.arg);
                break;
            case HostInput::Kind::Key:
                if (const auto key = keyFromName(in.name)) {
                    input.pressKey(*key);
                    held_[static_cast<size_t>(*key)] = true;
                }
                break;
            case HostInput::Kind::Pointer:
                // Widgets as they stand now; a click may change them for the next touch.
                if (!gathered || in.phase == PointerPhase::Down) {
                    gatherWidgets();
                    gathered = true;
                }
                applyPointer(in);
                break;
        }
    }
    taken_.clear();
}

void HostedGame::applyPointer(const HostInput& in) {
    const Vec2 p{in.x, in.y};
    // With finger 1 down, finger 2 is ignored, and stays ignored after finger 1 lifts until it
    // goes down anew. With no pointer followed, Move, Up and Cancel fall through without effect.
    if (pointer_ && *pointer_ != in.pointerId)
        return;  // another finger while one is followed
    switch (in.phase) {
        case PointerPhase::Down:
            if (pointer_)
                return;  // already down
            pointer_ = in.pointerId;
            ui_.pointerDown(p);
            break;
        case PointerPhase::Move:
            if (pointer_)
                ui_.pointerMove(p);
            break;
        case PointerPhase::Up:
            if (pointer_)
                ui_.pointerUp(p);
            pointer_.reset();
            break;
        case PointerPhase::Cancel:
            if (pointer_)
                ui_.cancelPointer();
            pointer_.reset();
            break;
    }
}

std::string HostedGame::state(std::string_view entry) {
    World& world = engine_.world();
    if (entry == "store") {
        Json store = Json::object();
        for (const auto& [key, value] : engine_.store().entries())
            std::visit([&, k = key](auto v) { store[k] = v; }, value);
        return text(store);
    }
    if (entry == "scene") {
        return text(Json{{"index", engine_.scenes().activeSceneBuildIndex()},
                         {"name", engine_.scenes().activeSceneName()}});
    }
    if (entry == "timeScale")
        return text(Json(world.clock().timeScale()));
    // Only the first colon splits, so a path may contain more: "text:A/B:C" asks for the text of
    // "A/B:C".
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos)
        throw std::invalid_argument("unknown state entry \"" + std::string(entry) + "\"");
    const std::string_view what = entry.substr(0, colon), path = entry.substr(colon + 1);
    // Checked before the object is looked up, so a misspelled kind throws even when the path
    // matches nothing.
    if (what != "active" && what != "text" && what != "slider" && what != "widget")
        throw std::invalid_argument("unknown state entry \"" + std::string(entry) + "\"");
    SceneObject* o = world.findPath(path);
    // Stays JSON null when the object, or the component asked for, is not found.
    Json answer = nullptr;
    if (!o)
        return text(answer);
    if (what == "active") {
        answer = o->activeInHierarchy();
    } else if (what == "text") {
        if (const auto* t = o->getComponent<TextLabel>())
            answer = t->text;
    } else if (what == "slider") {
        if (const auto* s = o->getComponent<Slider>())
            answer = s->value();
    } else {
        gatherWidgets();
        for (const window::UiItem& item : ui_.items()) {
            if (item.object != o)
                continue;
            // The JSON library reads a braced pair starting with a string as an object member, and
            // the plain numbers as an array.
            answer = {{"rect", {item.rect.x, item.rect.y, item.rect.width, item.rect.height}}};
            if (item.slider)
                answer["slider"] = {item.slider->minValue(), item.slider->maxValue()};
            break;
        }
    }
    return text(answer);
}

}  // namespace cb::app
