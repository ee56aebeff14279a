/*
 * Registers the empty SceneSwitcher component, with no fields or operations.
 */
#include "shell/SceneSwitcher.h"

#include "platform/core/type_registry.h"

namespace cb {

CB_REGISTER_COMPONENT(SceneSwitcher, b) {}

}  // namespace cb
