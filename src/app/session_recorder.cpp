/*
 * Turns input events and key changes into a list of (frame, step) pairs, and that list into a
 * replay script. The listener callbacks and captureKeys() both feed add(), which stamps each step
 * with the world's current frame number. script() then converts the stamps into relative waits,
 * and write() saves the result. Constructing the object hooks it into the world, so the world and
 * the input must outlive it.
 */
#include "app/session_recorder.h"

#include <algorithm>
#include <fstream>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/value.h"
#include "platform/core/world.h"

namespace cb::app {

using Json = nlohmann::json;

SessionRecorder::SessionRecorder(World& world, Input& input, uint64_t seed,
                                 std::optional<std::string> scene)
    : world_(world), input_(input), seed_(seed), scene_(std::move(scene)) {
    // The world holds a plain pointer to this object, which the destructor has to clear.
    world_.services().inputListener = this;
    // Keys already held at the start count as known, so they are not recorded as new presses.
    for (size_t k = 0; k < kKeyCount; ++k)
        held_[k] = input_.getKey(static_cast<Key>(k));
}

SessionRecorder::~SessionRecorder() {
    // Another listener may have taken the slot since; that one must stay registered.
    if (world_.services().inputListener == this)
        world_.services().inputListener = nullptr;
}

void SessionRecorder::add(Json step) {
    actions_.emplace_back(world_.clock().frameCount(), std::move(step));
}

std::string SessionRecorder::pathOf(const Component& widget) {
    std::string path = widget.object().path();
    // insert() reports true only for a path not seen before, so each ambiguous path is warned
    // about once. The step is recorded either way.
    if (world_.findPath(path) != &widget.object() && ambiguous_.insert(path).second) {
        logWarning("recording: \"", path,
                   "\" names more than one object; the replay may act on another");
    }
    return path;
}

void SessionRecorder::clicked(const Component& button) {
    add({{"click", pathOf(button)}});
}

void SessionRecorder::pressed(const Component& control, bool down) {
    add({{down ? "press" : "release", pathOf(control)}});
}

void SessionRecorder::dragged(const Component& slider, float value) {
    // A double holds the float exactly, and the replay reads it back as the same float.
    add({{"slider", pathOf(slider)}, {"value", static_cast<double>(value)}});
}

void SessionRecorder::messaged(std::string_view objectName, std::string_view op, const Value& arg) {
    Json message{{"object", std::string(objectName)}, {"op", std::string(op)}};
    switch (arg.kind()) {
        // A message without an argument gets no "arg" key at all.
        case ValueKind::None:
            break;
        case ValueKind::Bool:
            message["arg"] = arg.asBool();
            break;
        case ValueKind::Int:
            message["arg"] = arg.asInt();
            break;
        case ValueKind::Float:
            message["arg"] = static_cast<double>(arg.asFloat());
            break;
        case ValueKind::String:
            message["arg"] = arg.asString();
            break;
    }
    add({{"message", message}});
}

void SessionRecorder::captureKeys() {
    for (size_t k = 0; k < kKeyCount; ++k) {
        const Key key = static_cast<Key>(k);
        const bool now = input_.getKey(key);
        const bool was = held_[k];
        // Comparing states alone would miss a tap that began and ended within this frame.
        if (now == was && !input_.getKeyDown(key) && !input_.getKeyUp(key))
            continue;
        const std::string name(keyName(key));
        // Edges of this frame tell a key that went down and up again within it.
        if (was && (!now || input_.getKeyUp(key)))
            add({{"keyUp", name}});
        // A held key released and pressed again gives keyUp, keyDown; a tap of a free key gives
        // keyDown, keyUp.
        if (now ? (!was || input_.getKeyUp(key)) : input_.getKeyDown(key))
            add({{"keyDown", name}});
        if (!now && input_.getKeyDown(key))
            add({{"keyUp", name}});
        held_[k] = now;
    }
}

Json SessionRecorder::script() const {
    // The runner's first frame loads the start scene; input starts in frame 2. A wait
    // counts the frame it starts in, so between actions in frames f and g it waits g - f.
    Json steps = Json::array();
    uint64_t cursor = 2;
    // Actions in frames 2 and 5 with the session now in frame 7 give: action, wait 3, action, wait
    // 3. The last wait covers frames 5, 6 and 7.
    for (const auto& [frame, step] : actions_) {
        if (frame > cursor)
            steps.push_back({{"frames", frame - cursor}});
        cursor = std::max(cursor, frame);
        steps.push_back(step);
    }
    const uint64_t last = world_.clock().frameCount();
    if (last + 1 > cursor)
        steps.push_back({{"frames", last + 1 - cursor}});
    Json out{{"seed", seed_}, {"steps", steps}};
    if (scene_)
        out["scene"] = *scene_;
    return out;
}

bool SessionRecorder::write(const std::string& file, std::string& why) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << script().dump(1) << '\n';
    // Flushing first brings buffered write errors into the stream state tested below.
    out.flush();
    if (!out) {
        why = "cannot write the recording \"" + file + "\"";
        return false;
    }
    return true;
}

}  // namespace cb::app
