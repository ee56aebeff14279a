// Following a moving target and cycling the views allocate nothing.
#include <gtest/gtest.h>

#include "platform/camera/vehicle_camera_controller.h"
#include "platform/camera/vehicle_view_config.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "support/allocation_counter.h"

namespace cb::testing {
namespace {

// Moves a bus one unit per frame for 120 frames while a camera follows it and switches between two
// view points every 20 frames. One cycle and one frame run before counting starts, so first-time
// set-up is not counted.
TEST(VehicleCameraAllocations, SteadyFramesAndViewCyclesAllocateNothing) {
    World world;
    world.setActiveScene(world.createScene("street", 1));
    auto& camera = world.createObject("MainCamera").addComponent<VehicleCameraController>();
    SceneObject& bus = world.createObject("Bus");
    auto& config = bus.addComponent<VehicleViewConfig>();
    config.viewPoints = {&world.createObject("A", &bus), &world.createObject("B", &bus)};
    camera.vehicle = &bus;
    camera.cycleView();
    world.runFrame(1.0 / 60);

    AllocationCount count;
    for (int i = 0; i < 120; ++i) {
        bus.transform().setLocalPosition({static_cast<float>(i), 0, 0});
        if (i % 20 == 0)
            camera.cycleView();
        world.runFrame(1.0 / 60);
    }
    EXPECT_EQ(count(), 0);
    // The last frame puts the bus at x = 119 with both views at its origin, so this shows that the
    // camera did follow during the counted frames.
    EXPECT_NEAR(camera.transform().position().x, 119, 1e-3);
}

}  // namespace
}  // namespace cb::testing
