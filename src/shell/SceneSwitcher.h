// A component type that scenes may carry; it has no data and no behaviour.
#pragma once

#include "platform/core/component.h"

namespace cb {

class SceneSwitcher : public Component {};

}  // namespace cb
