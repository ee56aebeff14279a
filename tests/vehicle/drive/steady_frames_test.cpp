// The drive controller's frames allocate nothing once the vehicle runs: speeding up,
// cruising, braking and standing.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "support/allocation_counter.h"

namespace cb::test {
namespace {

using SteadyFrames = DriveTest;

TEST_F(SteadyFrames, DrivingFramesDoNotAllocate) {
    loadReady();
    throttle().setValue(8);
    frames(3);
    cb::testing::AllocationCount allocations;
    frames(40);  // rising, then holding
    throttle().setValue(3);
    frames(20);  // falling
    train().ApplyBrake(true);
    frames(20);  // braking to a halt, then standing
    train().ApplyBrake(false);
    frames(5);
    EXPECT_EQ(allocations(), 0);
    EXPECT_TRUE(train().hasTrainStopped);
}

}  // namespace
}  // namespace cb::test
