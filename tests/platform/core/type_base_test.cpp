// Registers the base class of registry_types.h; registry_test.cpp registers the derived
// class, which finds these fields and operations whatever the order of initialisation.
#include <gtest/gtest.h>

#include "platform/core/type_registry.h"
#include "registry_types.h"

namespace cb::test {

CB_REGISTER_COMPONENT(Vehicle, b) {
    b.field("wheels", &Vehicle::wheels);
    b.field("plate", &Vehicle::plate);
    b.op("Honk", &Vehicle::Honk);
    b.op("SetPlate", &Vehicle::SetPlate);
}

namespace {

TEST(TypeBase, BaseHasOnlyItsOwnEntries) {
    const TypeInfo* vehicle = TypeRegistry::global().find("Vehicle");
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->base(), nullptr);
    EXPECT_EQ(vehicle->fields().size(), 2u);
    EXPECT_EQ(vehicle->op("SetSpeed"), nullptr);
    EXPECT_EQ(TypeOf<Vehicle>::info, vehicle);
}

}  // namespace
}  // namespace cb::test
