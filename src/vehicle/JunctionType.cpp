#include "vehicle/JunctionType.h"

#include <string>
#include <vector>

#include "platform/core/type_registry.h"

namespace cb {

namespace {

// The junction rule takes the turn index (or the other of two branches) as a joined point.
void checkJunction(const JunctionType& j, std::vector<std::string>& problems) {
    const int32_t index = j.m_junctionProperties.turn_index;
    if (index < -1)
        problems.push_back("m_junctionProperties.turn_index must be -1 (unset) or more, got " +
                           std::to_string(index));
    if (j.usesTurnChoice && index < 0)
        problems.push_back("usesTurnChoice needs m_junctionProperties.turn_index 0 or more");
}

}  // namespace

CB_REGISTER_COMPONENT(JunctionType, b) {
    b.check(&checkJunction);
    b.field("m_junctionProperties", &JunctionType::m_junctionProperties);
    b.field("usesTurnChoice", &JunctionType::usesTurnChoice);
}

}  // namespace cb
