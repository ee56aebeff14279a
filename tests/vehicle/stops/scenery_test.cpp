// Scenery motion: the water's texture scroll and the scenery turned in environment 2.
#include <string>

#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "route_fixture.h"
#include "vehicle/RotateObjects.h"
#include "vehicle/WaterMovement.h"

namespace cb::test {
namespace {

TEST_F(RouteTest, WaterScrollsAlongTheSecondTextureAxisWithGameTime) {
    play(1);
    Renderer& r = component<Renderer>("Game/Water");
    // Frame times are exact multiples of 1/64 s, so the loop lands on 4.0 itself; the small slack
    // only guards the comparison. An offset of 2 after 4 s means the scene scrolls the water by
    // 0.5 a second.
    while (now() < 4.0 - 1e-9)
        frame();
    ASSERT_EQ(now(), 4.0);
    ASSERT_TRUE(r.hasOwnMaterial());
    EXPECT_EQ(r.material()->textureOffset, (Vec2{0, 2}));
    // Only this surface's own copy moves; the pond shares the water material.
    EXPECT_EQ(component<Renderer>("Game/Pond").sharedMaterial()->textureOffset, (Vec2{0, 0}));
    // The offset is the speed times the whole game time, not a sum of steps: one frame later it is
    // -(4 + 1/64), where a running sum would give 2 - 1/64.
    component<WaterMovement>("Game/Water").scrollSpeed = -1;
    frame();
    EXPECT_FLOAT_EQ(r.material()->textureOffset.y, -(4.0f + 1.0f / 64));
    EXPECT_EQ(r.material()->textureOffset.x, 0);
}

TEST_F(RouteTest, WaterStandsStillWhileTheGameIsPaused) {
    play(1);
    frames(4);
    world().clock().setTimeScale(0);
    frame();
    Renderer& r = component<Renderer>("Game/Water");
    const float y = r.material()->textureOffset.y;
    frames(10);
    EXPECT_EQ(r.material()->textureOffset.y, y);
}

TEST_F(RouteTest, InEnvironment2TheObjectsTurnAboutAndHangUnderTheFirstChild) {
    play(2);
    ASSERT_EQ(GameController::instance->envNumber, 2);
    frames(3);
    SceneObject& lamp = at("Game/Tram/Holder/Lamp");
    SceneObject& sign = at("Game/Tram/Holder/Sign");
    // Turned about its old parent's up axis, then re-hung with the world pose kept.
    EXPECT_LT(distance(lamp.transform().position(), Vec3{1, 2, 603}), 1e-4f);
    // The lamp starts at a yaw of 30 and a half turn makes it 210. Under a holder that is itself
    // yawed by 90, that leaves the local 120 checked next.
    EXPECT_LT(angleBetween(lamp.transform().rotation(), Quat::euler({0, 210, 0})), 0.01f);
    EXPECT_NEAR(lamp.transform().localEulerAngles().y, 120, 1e-3);
    EXPECT_LT(distance(sign.transform().position(), Vec3{-4, 0, 600}), 1e-4f);
    EXPECT_LT(angleBetween(sign.transform().rotation(), Quat::euler({10, 180, 0})), 0.01f);
    EXPECT_EQ(component<RotateObjects>("Game/Tram").m_SplineControllers.size(), 1u);
}

TEST_F(RouteTest, InOtherEnvironmentsNothingTurns) {
    for (int level : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // Each pass loads the route again, so objects are looked up afresh and no reference is
        // carried over from the previous level.
        play(level);
        frames(10);
        // With the follower ready, only the environment can be what holds the turn back.
        ASSERT_TRUE(component<SplineFollower>("Game/Tram/Car").initialized());
        SceneObject& lamp = at("Game/Tram/Props/Lamp");
        EXPECT_NEAR(lamp.transform().localEulerAngles().y, 30, 1e-3);
        EXPECT_TRUE(at("Game/Tram/Holder").childCount() == 0);
    }
}

TEST_F(RouteTest, TheTurnWaitsForEveryFollowerToBeReady) {
    play(2);
    frames(30);
    // Its follower's spline has a single point: never ready, never turned.
    EXPECT_FALSE(component<SplineFollower>("Game/StuckTram/Car").initialized());
    EXPECT_NEAR(at("Game/StuckTram/Props/Lamp").transform().localEulerAngles().y, 30, 1e-3);
    // A usable spline makes the follower ready, and the turn happens late: 30 + 180 = 210, and the
    // lamp is now found under Holder instead of Props.
    component<SplineFollower>("Game/StuckTram/Car").setSpline(&spline("Game/Tram/Track"));
    frames(3);
    EXPECT_NEAR(at("Game/StuckTram/Holder/Lamp").transform().localEulerAngles().y, 210, 1e-3);
}

}  // namespace
}  // namespace cb::test
