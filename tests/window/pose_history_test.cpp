// What moves is drawn between two logic frames: blended from the pose before the last
// logic frame to the pose after it.
#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/window/pose_history.h"

namespace cb::window {
namespace {

struct PoseHistoryTest : ::testing::Test {
    World world;
    SceneObject& bus = world.createObject("Bus");
    SceneObject& camera = world.createObject("Camera");
    std::vector<Renderer*> drawn{&bus.addComponent<Renderer>()};
    PoseHistory poses;

    Vec3 drawnAt(const SceneObject& o, float alpha) const {
        Vec3 p;
        Quat q;
        poses.pose(o, alpha, p, q);
        return p;
    }
};

TEST_F(PoseHistoryTest, AMovedObjectIsDrawnBetweenItsLastTwoPoses) {
    poses.track(drawn, &camera);
    poses.remember();
    bus.transform().setPosition({0, 0, 2});
    camera.transform().setPosition({4, 0, 0});
    camera.transform().setRotation(Quat::axisAngle(Vec3::up(), 90));
    const struct {
        float alpha;
        float z;
    } cases[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_FLOAT_EQ(drawnAt(bus, c.alpha).z, c.z);
        EXPECT_FLOAT_EQ(drawnAt(camera, c.alpha).x, 4 * c.alpha);
    }
    Vec3 p;
    Quat q;
    poses.pose(camera, 0.5f, p, q);
    EXPECT_NEAR(angleBetween(q, Quat::axisAngle(Vec3::up(), 45)), 0, 1e-3);
}

TEST_F(PoseHistoryTest, NewJumpedAndDestroyedObjectsAreDrawnWhereTheyAre) {
    poses.track(drawn, nullptr);
    poses.remember();
    // Not remembered: the camera was not tracked.
    camera.transform().setPosition({1, 0, 0});
    EXPECT_FLOAT_EQ(drawnAt(camera, 0).x, 1);
    // Placed on a new route: no sweep across the map.
    bus.transform().setPosition({0, 0, 40});
    EXPECT_FLOAT_EQ(drawnAt(bus, 0).z, 40);
    // A tracked object destroyed before the next logic frame is simply left out.
    world.destroyImmediate(bus);
    poses.remember();
    EXPECT_EQ(poses.remembered(), 0u);
}

}  // namespace
}  // namespace cb::window
