/*
 * Asks the world on creation to keep the object across loads, with no check for duplicates.
 */
#include "shell/KeepAcrossScenes.h"

#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

CB_REGISTER_COMPONENT(KeepAcrossScenes, b) {}

void KeepAcrossScenes::onCreate() {
    world().keepAcrossLoads(object());
}

}  // namespace cb
