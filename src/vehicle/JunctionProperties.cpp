/*
 * Binds the turn index and direction to their scene-data keys, which scene files must match.
 */
#include "vehicle/JunctionProperties.h"

#include "platform/core/type_registry.h"

namespace cb {

CB_REGISTER_RECORD(JunctionProperties, b) {
    b.field("turn_index", &JunctionProperties::turn_index);
    b.field("m_turnDirection", &JunctionProperties::m_turnDirection);
}

}  // namespace cb
