// A shop vehicle's ratings: the fill of each of the shop's four bars, 0 to 1.
#pragma once

namespace cb {

struct VehicleSpecification {
    float acceleration = 0;
    float power = 0;
    float braking = 0;
    float suspension = 0;
};

}  // namespace cb
