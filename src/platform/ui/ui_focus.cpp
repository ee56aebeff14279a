/*
 * Keeps the one focus reference in a function-local static, built on first use, which current()
 * and setCurrent() share.
 */
#include "platform/ui/ui_focus.h"

#include "platform/core/handle.h"
#include "platform/core/scene_object.h"

namespace cb {

namespace {
Ref<SceneObject>& focused() {
    static Ref<SceneObject> object;
    return object;
}
}  // namespace

SceneObject* UiFocus::current() {
    return focused().get();
}

void UiFocus::setCurrent(SceneObject* object) {
    focused() = object;
}

}  // namespace cb
