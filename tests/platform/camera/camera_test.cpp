// The vehicle camera: the modes that place it, and the view cycle over a vehicle's views.
#include <gmock/gmock.h>

#include "../render/field_stub.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/camera/vehicle_view_config.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"

namespace cb::testing {
namespace {

// Places a camera from a vehicle's view points and checks its pose after each frame. The fixture
// builds a bus with three child objects as views and points the camera at that bus. Tests pick a
// target directly or through cycleView(), which changes target, index and mode; the camera itself
// moves when the world runs a frame. Later tests cover missing views, vehicles and targets, the
// named operation, and loading the same fields from scene data.
void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The camera, bus, config and view pointers refer to things created in the world, so they are
// usable for as long as the world keeps those objects.
class VehicleCamera : public ::testing::Test {
  protected:
    VehicleCamera() {
        world.setActiveScene(world.createScene("street", 1));
        camera = &world.createObject("MainCamera").addComponent<VehicleCameraController>();
        bus = &world.createObject("Bus");
        bus->transform().setLocalPosition({50, 0, 0});
        for (const char* name : {"Driver", "Door", "Rear"}) {
            SceneObject& v = world.createObject(name, bus);
            // The list's size before the push is this view's index, so the views sit at z = 0, 1
            // and 2 of the bus, which is (50, 2, 0) to (50, 2, 2) in the world. Distinct places
            // let a test tell which view was used.
            v.transform().setLocalPosition({0, 2, static_cast<float>(views.size())});
            views.push_back(&v);
        }
        config = &bus->addComponent<VehicleViewConfig>();
        for (SceneObject* v : views)
            config->viewPoints.push_back(v);
        camera->vehicle = bus;
    }

    World world;
    VehicleCameraController* camera = nullptr;
    SceneObject* bus = nullptr;
    VehicleViewConfig* config = nullptr;
    std::vector<SceneObject*> views;
};

TEST_F(VehicleCamera, FixedModeHoldsTheTargetsWorldPoseEveryFrame) {
    camera->target = views[1];
    // Turning the bus moves the view as well as rotating it, because Door is off the bus's origin.
    // The camera must match the world pose, not the local one.
    bus->transform().setLocalEulerAngles({0, 90, 0});
    world.runFrame(0.1);
    const Transform& t = views[1]->transform();
    expectNear(camera->transform().position(), t.position());
    EXPECT_LT(angleBetween(camera->transform().rotation(), t.rotation()), 0.01f);
    // Moving the bus again shows that the pose is taken anew in the next frame and not just once
    // when the target is set.
    bus->transform().setLocalPosition({80, 0, 3});
    world.runFrame(0.1);
    expectNear(camera->transform().position(), t.position());
}

TEST_F(VehicleCamera, AReversedVehicleIsSeenFromItsViewsTurnedHalfRoundAboutTheBody) {
    // Two body parts 20 apart along z: the body's centre is at z = 10 of the bus.
    for (float z : {0.0f, 20.0f}) {
        SceneObject& part = world.createObject("Part", bus);
        part.transform().setLocalPosition({0, 1, z});
        config->bodyParts.push_back(&part);
    }
    SceneObject& chase = *views[2];
    // A half turn about the vertical line through x = 0, z = 10 sends (x, z) to (-x, 20 - z), so
    // (1, 8, -6) becomes (-1, 8, 26) with the height kept. The bus is at x = 50, hence 50 - 1 in
    // the world.
    chase.transform().setLocalPosition({1, 8, -6});
    camera->target = &chase;
    config->reversed = true;
    world.runFrame(0.1);
    // Behind the body looking forward becomes ahead of it looking back, on the other side.
    expectNear(camera->transform().position(), {50 - 1, 8, 26});
    const Vec3 look = camera->transform().rotation().rotate(Vec3::forward());
    expectNear(look, {0, 0, -1});
    // Driving forward again, the view is the view point's own; targets that are not view
    // points are never turned.
    config->reversed = false;
    world.runFrame(0.1);
    expectNear(camera->transform().position(), chase.transform().position());
    config->reversed = true;
    // The bus is not among its own view points, so the reversed flag must leave this pose alone.
    camera->target = bus;
    world.runFrame(0.1);
    expectNear(camera->transform().position(), bus->transform().position());
}

TEST_F(VehicleCamera, SmoothModeEasesTowardTheTargetAndManualStays) {
    camera->target = views[0];
    camera->mode = VehicleCameraMode::Smooth;
    camera->smoothTime = 1;
    // The camera starts at the origin, about 50 units from the view. One frame of 0.1 s against a
    // smoothing time of 1 s must bring it closer without getting it there.
    world.runFrame(0.1);
    const float left = distance(camera->transform().position(), views[0]->transform().position());
    EXPECT_GT(left, 1);
    EXPECT_LT(left, distance(Vec3{}, views[0]->transform().position()));

    // The target is still set here, so it is the mode alone that keeps the camera still.
    camera->mode = VehicleCameraMode::Manual;
    const Vec3 before = camera->transform().position();
    world.runFrame(0.1);
    expectNear(camera->transform().position(), before);
}

TEST_F(VehicleCamera, WithoutATargetTheCameraStays) {
    camera->transform().setLocalPosition({1, 2, 3});
    world.runFrame(0.1);
    expectNear(camera->transform().position(), {1, 2, 3});
    camera->target = views[0];
    // The camera's target was set to this object and reads as empty once it is destroyed, so the
    // camera keeps its last position. That position is compared with literal numbers, since
    // views[0] may not be used any more.
    world.destroyImmediate(*views[0]);
    world.runFrame(0.1);
    expectNear(camera->transform().position(), {1, 2, 3});
}

TEST_F(VehicleCamera, TheViewCycleStartsAtTheFirstViewAndWrapsAround) {
    camera->mode = VehicleCameraMode::Manual;
    // The index starts at -1, so the first step of the cycle lands on view 0.
    EXPECT_EQ(camera->currentViewIndex, -1);
    const int expected[] = {0, 1, 2, 0, 1};
    for (int index : expected) {
        camera->cycleView();
        // The test began in Manual mode; cycling has to switch to Fixed, or the new target would
        // not place the camera.
        EXPECT_EQ(camera->mode, VehicleCameraMode::Fixed);
        EXPECT_EQ(camera->currentViewIndex, index);
        EXPECT_EQ(camera->target.get(), views[static_cast<size_t>(index)]);
    }
    world.runFrame(0.1);
    expectNear(camera->transform().position(), views[1]->transform().position());
}

TEST_F(VehicleCamera, StepingBackOneBeforeACycleAimsAtTheSameViewAgain) {
    camera->currentViewIndex = 2;
    // cycleView() adds one first: 2 becomes 1 here and 2 again after the call. Callers can use
    // this to aim at the current view once more.
    camera->currentViewIndex -= 1;
    camera->cycleView();
    EXPECT_EQ(camera->currentViewIndex, 2);
    EXPECT_EQ(camera->target.get(), views[2]);
}

TEST_F(VehicleCamera, AnIndexOutsideTheViewsRestartsTheCycle) {
    // With three views the valid indices are 0 to 2. One past the end, far past it and a negative
    // number lead to view 0 alike.
    for (int index : {3, 99, -7}) {
        SCOPED_TRACE(index);
        camera->currentViewIndex = index;
        camera->cycleView();
        EXPECT_EQ(camera->currentViewIndex, 0);
    }
}

TEST_F(VehicleCamera, WithoutViewsTheIndexStaysAndTheVehicleIsTheTarget) {
    camera->currentViewIndex = 1;
    config->viewPoints.clear();
    camera->cycleView();
    EXPECT_EQ(camera->currentViewIndex, 1);
    EXPECT_EQ(camera->target.get(), bus);

    world.destroy(*config);  // marked at once, gone at the end of the frame
    // Moves the target away from the bus first, so that finding the bus there afterwards must come
    // from this cycleView() call. The config still exists at this point but no longer counts.
    camera->target = views[0];
    camera->cycleView();
    EXPECT_EQ(camera->currentViewIndex, 1);
    EXPECT_EQ(camera->target.get(), bus);

    // With no vehicle there is nothing to fall back on, so the target is cleared instead of
    // keeping the bus.
    camera->vehicle = nullptr;
    camera->cycleView();
    EXPECT_EQ(camera->target.get(), nullptr);
}

TEST_F(VehicleCamera, TheCycleIsTheRegisteredOperationCycleView) {
    const OpInfo* op = camera->type()->op("cycleView");
    // An assert and not an expect, because the pointer is dereferenced next.
    ASSERT_NE(op, nullptr);
    op->invoke(*camera, Value{});
    // Two calls take the index from -1 to 0 and then to 1, the Door view.
    op->invoke(*camera, Value{});
    EXPECT_EQ(camera->currentViewIndex, 1);
    EXPECT_EQ(camera->target.get(), views[1]);
}

TEST_F(VehicleCamera, SceneDataSetsModeTargetIndexAndVehicle) {
    SceneObject& o = world.createObject("Other", nullptr, false);
    auto& c = o.addComponent<VehicleCameraController>();
    FieldStub ctx;
    // Objects are named by their path from the root, such as Bus/Door, and the references are
    // checked after resolve() has been given the world.
    ctx.load(c, nlohmann::json::parse(R"({"mode": "Smooth", "target": "Bus/Door",
        "currentViewIndex": 1, "vehicle": "Bus", "smoothTime": 0.5})"));
    ctx.resolve(world);
    EXPECT_THAT(ctx.failures, ::testing::IsEmpty());
    EXPECT_EQ(c.mode, VehicleCameraMode::Smooth);
    EXPECT_EQ(c.target.get(), views[1]);
    EXPECT_EQ(c.currentViewIndex, 1);
    EXPECT_EQ(c.vehicle.get(), bus);

    auto& v = o.addComponent<VehicleViewConfig>();
    ctx.load(v, nlohmann::json::parse(R"({"viewPoints": ["Bus/Rear", "Nowhere"],
        "bodyParts": ["Bus/Driver"]})"));
    ctx.resolve(world);
    std::vector<std::string> problems;
    // The bad path shows up in the component's own check, with its position in the list. The exact
    // match also proves that Bus/Rear and the body part raise no problem.
    v.type()->check()(v, problems);
    EXPECT_THAT(problems, ::testing::ElementsAre("viewPoints[1] names no object"));
}

}  // namespace
}  // namespace cb::testing
