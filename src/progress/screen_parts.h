// Small pieces shared by the selection screens: showing objects and writing labels that
// the scene data may have left unset, reading parallel per-item arrays without leaving
// them, and the data checks that the screens' arrays cover every index a button passes.
//
// A missing reference or an index outside an array is a data fault: it is logged as an
// error naming the screen and the field, and the step that needed it is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/value.h"

namespace cb {

class Binding;
class Component;
class SceneObject;
class TextLabel;

namespace screen_parts {

// Sets `object` active or inactive; an unset reference is logged for `screen`.`field`.
void show(const Component& screen, const Ref<SceneObject>& object, bool active,
          std::string_view field);
// Child `index` of `object` active or inactive; a missing object or child is logged.
void showChild(const Component& screen, SceneObject* object, size_t index, bool active,
               std::string_view field);
// Writes `text` into `label`; an unset label is logged.
void setText(const Component& screen, const Ref<TextLabel>& label, std::string text,
             std::string_view field);

void reportOutside(const Component& screen, std::string_view field, int64_t index, size_t size);

// Entry `index` of `array`, or nullptr with an error naming `screen`.`field` when the index
// is outside it.
template <class T>
const T* entry(const Component& screen, const std::vector<T>& array, int64_t index,
               std::string_view field) {
    if (index < 0 || static_cast<uint64_t>(index) >= array.size()) {
        reportOutside(screen, field, index, array.size());
        return nullptr;
    }
    return &array[static_cast<size_t>(index)];
}
template <class T>
T* entry(const Component& screen, std::vector<T>& array, int64_t index, std::string_view field) {
    return const_cast<T*>(entry(screen, static_cast<const std::vector<T>&>(array), index, field));
}

// value - amount, held at the int range instead of overflowing.
int32_t subtractCapped(int32_t value, int32_t amount);

// --- data checks ---

// Problem text when `array` holds fewer than `count` entries.
void checkCovers(size_t arraySize, std::string_view field, size_t count, std::string_view items,
                 std::vector<std::string>& problems);
// Problem text when `ref` is unset.
template <class T>
void checkSet(const Ref<T>& ref, std::string_view field, std::vector<std::string>& problems) {
    if (!ref)
        problems.push_back(std::string(field) + " is not set");
}
// Every button binding in the screen's scene that calls operation `op` on `screen`'s own
// component (same object, same registered type), with the button's object.
void forEachBindingTo(const Component& screen, std::string_view op,
                      const std::function<void(const SceneObject&, const Binding&)>& visit);
// Every button that calls `op` on `screen` must pass an int in [0, count).
void checkIndexArgs(const Component& screen, std::string_view op, size_t count,
                    std::string_view items, std::vector<std::string>& problems);

}  // namespace screen_parts
}  // namespace cb
