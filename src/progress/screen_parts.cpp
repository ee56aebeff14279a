/*
 * Gives the selection screens guarded access to scene data, and checks of that data. The access
 * helpers either act on a reference or log an error under the screen's type name and return. The
 * checks do not log: they append text to the caller's `problems` list, so one pass can gather
 * several faults. Button checks run from checkIndexArgs through forEachBindingTo to the recursive
 * visitButtons, which hands matches back through a callback. No state is kept between calls.
 */
#include "progress/screen_parts.h"

#include <algorithm>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/ui/binding.h"
#include "platform/ui/button.h"
#include "platform/ui/text_label.h"

namespace cb::screen_parts {

namespace {

// Walks the tree depth first, an object's own buttons before those of its children. It does not
// test whether an object is active, so buttons in hidden panels are visited too, and a button with
// two matching bindings is visited twice.
void visitButtons(const SceneObject& object, const Component& screen, std::string_view op,
                  const std::function<void(const SceneObject&, const Binding&)>& visit) {
    for (const auto& c : object.components()) {
        const auto* button = dynamic_cast<const Button*>(c.get());
        if (!button)
            continue;
        for (const Binding& b : button->onClick) {
            if (b.target.get() == &screen.object() && b.component == screen.typeName() &&
                b.op == op)
                visit(object, b);
        }
    }
    for (const auto& child : object.children())
        visitButtons(*child, screen, op, visit);
}

}  // namespace

void show(const Component& screen, const Ref<SceneObject>& object, bool active,
          std::string_view field) {
    if (SceneObject* o = object.get()) {
        o->setActive(active);
    } else {
        logError(screen.typeName(), ": ", field, " is not set");
    }
}

void showChild(const Component& screen, SceneObject* object, size_t index, bool active,
               std::string_view field) {
    if (!object) {
        logError(screen.typeName(), ": ", field, " is not set");
        return;
    }
    // This test must precede the indexing below. With 3 children, index 2 passes and index 3 is
    // reported.
    if (index >= object->childCount()) {
        logError(screen.typeName(), ": ", field, " \"", object->path(), "\" has no child ", index);
        return;
    }
    object->children()[index]->setActive(active);
}

void setText(const Component& screen, const Ref<TextLabel>& label, std::string text,
             std::string_view field) {
    if (TextLabel* l = label.get()) {
        l->text = std::move(text);
    } else {
        logError(screen.typeName(), ": ", field, " is not set");
    }
}

// `index` is signed so that a negative one is logged as it was passed, -1 as -1.
void reportOutside(const Component& screen, std::string_view field, int64_t index, size_t size) {
    logError(screen.typeName(), ": index ", index, " is outside ", field, " (", size,
             size == 1 ? " entry)" : " entries)");
}

int32_t subtractCapped(int32_t value, int32_t amount) {
    // Widening to 64 bits before subtracting avoids signed overflow: 2147483647 - (-20000) gives
    // 2147503647, which is then clamped to 2147483647.
    const int64_t difference = static_cast<int64_t>(value) - amount;
    return static_cast<int32_t>(std::clamp<int64_t>(difference, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void checkCovers(size_t arraySize, std::string_view field, size_t count, std::string_view items,
                 std::vector<std::string>& problems) {
    // Surplus entries are accepted: for 5 items, an array of 6 passes and one of 4 is reported.
    if (arraySize < count) {
        problems.push_back(cat(field, " has ", arraySize, " entries for ", count, " ", items));
    }
}

void forEachBindingTo(const Component& screen, std::string_view op,
                      const std::function<void(const SceneObject&, const Binding&)>& visit) {
    const SceneObject& own = screen.object();
    // A scene known to the world is searched from all its roots. Otherwise the search covers just
    // the tree that holds the screen, from its topmost parent down.
    if (const World::SceneInfo* scene = own.world().scene(own.scene())) {
        for (const auto& root : scene->roots)
            visitButtons(*root, screen, op, visit);
        return;
    }
    const SceneObject* top = &own;
    while (top->parent())
        top = top->parent();
    visitButtons(*top, screen, op, visit);
}

void checkIndexArgs(const Component& screen, std::string_view op, size_t count,
                    std::string_view items, std::vector<std::string>& problems) {
    forEachBindingTo(screen, op, [&](const SceneObject& button, const Binding& b) {
        // The kind is tested before asInt reads the value. The return leaves the callback, not the
        // walk, so later buttons are still checked.
        if (b.arg.kind() != ValueKind::Int) {
            problems.push_back(
                cat("the button \"", button.path(), "\" calls ", op, " without an index"));
            return;
        }
        const int32_t index = b.arg.asInt();
        if (index < 0 || static_cast<size_t>(index) >= count) {
            problems.push_back(cat("the button \"", button.path(), "\" calls ", op, " with ", index,
                                   ", but there are ", count, " ", items));
        }
    });
}

}  // namespace cb::screen_parts
