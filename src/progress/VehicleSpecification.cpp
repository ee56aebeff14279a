/*
 * Registers the four ratings as named fields, so that data naming a rating reaches the struct
 * member of that name.
 */
#include "progress/VehicleSpecification.h"

#include "platform/core/field_codec.h"

namespace cb {

CB_REGISTER_RECORD(VehicleSpecification, b) {
    b.field("acceleration", &VehicleSpecification::acceleration);
    b.field("power", &VehicleSpecification::power);
    b.field("braking", &VehicleSpecification::braking);
    b.field("suspension", &VehicleSpecification::suspension);
}

}  // namespace cb
