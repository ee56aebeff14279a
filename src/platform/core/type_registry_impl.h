// Template parts of the type registry that need the object model.
#pragma once

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace cb {

template <class T>
TypeRegistrar<T>::TypeRegistrar(const char* name, void (*build)(TypeBuilder<T>&)) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo& info = TypeRegistry::global().add(name);
    info.factory_ = [](SceneObject& o) -> Component& { return o.addComponent<T>(); };
    info.isInstance_ = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    TypeOf<T>::info = &info;
    TypeBuilder<T> builder(info);
    build(builder);
}

}  // namespace cb
