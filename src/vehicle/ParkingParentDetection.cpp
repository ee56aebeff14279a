#include "vehicle/ParkingParentDetection.h"

#include <string>
#include <vector>

#include "platform/core/type_registry.h"

namespace cb {

namespace {

// The route placement only ever turns a group about between the two senses.
void checkDirection(const ParkingParentDetection& p, std::vector<std::string>& problems) {
    if (p.direction != 1 && p.direction != -1)
        problems.push_back("direction must be 1 or -1, got " + std::to_string(p.direction));
}

}  // namespace

CB_REGISTER_COMPONENT(ParkingParentDetection, b) {
    b.check(&checkDirection);
    b.field("direction", &ParkingParentDetection::direction);
}

}  // namespace cb
