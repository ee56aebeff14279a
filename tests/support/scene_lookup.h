// Finding objects and components by path in a test's world; a missing one throws, so a
// test fails on the line that named it instead of crashing on a null pointer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"

namespace cb::support {

inline SceneObject& objectAt(World& world, std::string_view path) {
    SceneObject* o = world.findPath(path);
    if (!o)
        throw std::runtime_error("no object at " + std::string(path));
    return *o;
}

template <class T>
T& componentAt(World& world, std::string_view path) {
    T* c = objectAt(world, path).getComponent<T>();
    if (!c)
        throw std::runtime_error("no such component at " + std::string(path));
    return *c;
}

}  // namespace cb::support
