/*
 * Registers TurnType with its one field, the required turn side.
 */
#include "vehicle/TurnType.h"

#include "platform/core/type_registry.h"

namespace cb {

CB_REGISTER_COMPONENT(TurnType, b) {
    b.field("m_turnDirection", &TurnType::m_turnDirection);
}

}  // namespace cb
