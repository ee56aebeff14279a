// The selection screens' frames allocate nothing once they run: the shop's camera and
// panel motion included.
#include <gtest/gtest.h>

#include "progress/VehicleSelection.h"
#include "screens_fixture.h"
#include "support/allocation_counter.h"

namespace cb::screenstest {
namespace {

TEST_F(ScreenTest, SelectionScreenFramesDoNotAllocate) {
    for (const int scene : {kVehicleShop, kLevelSelect, kBicycles}) {
        SCOPED_TRACE(scene);
        open(scene);
        if (scene == kVehicleShop)
            component<VehicleSelection>("Canvas").vehicleBtnAction(3);  // keeps moving
        game.frames(3);
        cb::testing::AllocationCount allocations;
        game.frames(20);
        EXPECT_EQ(allocations(), 0);
    }
}

}  // namespace
}  // namespace cb::screenstest
