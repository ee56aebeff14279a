/*
 * Records host calls and delivers the host's answers to the game. Both searches walk the loaded
 * scenes depth first and pass over a whole subtree when its top is inactive. sendMessage() tells
 * the input listener and then relies on applyMessage(), which picks one target object, gathers the
 * components that have the operation and invokes them through the world's guard.
 */
#include "platform/host/host_bridge.h"

#include <algorithm>

#include "platform/core/input_listener.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

// The call is stored and onCall told before the throw, so a failing call still shows up in
// calls(), with `failed` set.
void RecordingHost::call(std::string_view method, const std::optional<std::string>& arg) {
    calls_.push_back({std::string(method), arg, failing_});
    if (onCall)
        onCall(calls_.back());
    if (failing_)
        throw HostError(cat("host call ", method, " failed"));
}

int RecordingHost::count(std::string_view method) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const Call& c) { return c.method == method; }));
}

namespace {

// An object is tested before its children, so a parent wins over a descendant of the same name,
// and an earlier sibling's subtree over a later one.
SceneObject* findActiveByName(const SceneObject& o, std::string_view name) {
    if (!o.activeInHierarchy())
        return nullptr;
    if (o.name() == name)
        return const_cast<SceneObject*>(&o);
    for (size_t i = 0; i < o.childCount(); ++i) {
        if (SceneObject* found = findActiveByName(*o.child(i), name))
            return found;
    }
    return nullptr;
}

Component* findActiveComponentIn(SceneObject& o, std::string_view typeName) {
    if (!o.activeInHierarchy() || o.isDestroyed())
        return nullptr;
    for (const auto& c : o.components()) {
        // A component without a registered type has no name to compare and is passed over.
        if (c->type() && !c->isDestroyed() && c->type()->name() == typeName)
            return c.get();
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        if (Component* found = findActiveComponentIn(*o.child(i), typeName))
            return found;
    }
    return nullptr;
}

}  // namespace

Component* findActiveComponent(World& world, std::string_view typeName) {
    for (int handle : world.loadedScenes()) {
        const World::SceneInfo* scene = world.scene(handle);
        if (!scene)
            continue;
        for (const auto& root : scene->roots) {
            if (Component* found = findActiveComponentIn(*root, typeName))
                return found;
        }
    }
    return nullptr;
}

int sendMessage(World& world, std::string_view objectName, std::string_view op, const Value& arg) {
    // The listener hears the message before it is applied, even if no object turns out to take it.
    if (InputListener* l = world.services().inputListener)
        l->messaged(objectName, op, arg);
    return applyMessage(world, objectName, op, arg);
}

int applyMessage(World& world, std::string_view objectName, std::string_view op, const Value& arg) {
    // Only the first active match is used, in scene, root and depth-first order; other objects of
    // the same name are not called.
    SceneObject* target = nullptr;
    for (int handle : world.loadedScenes()) {
        for (const auto& root : world.scene(handle)->roots) {
            if ((target = findActiveByName(*root, objectName)))
                break;
        }
        if (target)
            break;
    }
    if (!target) {
        logWarning("message ", op, ": no active object named \"", objectName, "\"");
        return 0;
    }
    // Resolve the receivers first: a handler may add or remove components.
    std::vector<std::pair<Ref<Component>, const OpInfo*>> receivers;
    for (const auto& c : target->components()) {
        if (!c->type() || c->isDestroyed())
            continue;
        if (const OpInfo* info = c->type()->op(op))
            receivers.emplace_back(Ref<Component>(c.get()), info);
    }
    if (receivers.empty()) {
        logWarning("message ", op, ": \"", objectName, "\" has no receiver");
        return 0;
    }
    int called = 0;
    for (auto& receiver : receivers) {
        // An earlier handler may have removed this component; an empty Ref is skipped and not
        // counted. With three receivers, one of them gone by its turn, the result is 2.
        if (!receiver.first)
            continue;
        Component& c = *receiver.first;
        const OpInfo* info = receiver.second;  // a plain name: lambdas capture it everywhere
        world.guarded(c, "message", [&] { info->invoke(c, arg); });
        ++called;
    }
    return called;
}

}  // namespace cb
