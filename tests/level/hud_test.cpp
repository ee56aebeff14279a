// The driving HUD: the turn-ahead sign, the canvases, the door buttons and the camera.
#include <gmock/gmock.h>

#include "level_fixture.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/ui/slider.h"

namespace cb::test {
namespace {

using Hud = LevelTest;

// Plays level 1 of the test data and checks the driving HUD both through direct calls on the UI
// manager and through clicks on its buttons. Each test begins with play(), which loads the scene
// and runs the frame that starts the level; objects can be looked up only after that. The door
// test follows a click all the way round, from the button to the doors on the bus and on to the
// task change that completes the level.
struct TurnSignCase {
    std::vector<int> calls;  // 1: ShowTurnAheadUI(true), 0: ShowTurnAheadUI(false), -1: hide
    bool sign;
    bool left;
    bool right;
};

TEST_F(Hud, TheTurnAheadSignShowsTheArrowOfTheComingTurn) {
    // The cases share one scene, so each starts from the state the last one left. In the third,
    // ShowTurnAheadUI(false) picks the right arrow and the hide then turns off the sign alone,
    // which leaves the right arrow's own flag set.
    const TurnSignCase cases[] = {
        {{1, 0}, true, false, true},
        {{-1, 1}, true, true, false},
        {{0, -1}, false, false, true},
        {{1}, true, true, false},
    };
    play(1);
    EXPECT_FALSE(at("Canvas/HUD/TurnAhead")->activeSelf());  // hidden when the manager is enabled
    for (const TurnSignCase& c : cases) {
        for (int call : c.calls) {
            if (call < 0) {
                ui().HideTurnAheadUI();
            } else {
                ui().ShowTurnAheadUI(call == 1);
            }
        }
        // Reads each object's own flag, because an arrow under a hidden sign is not visible and
        // yet remembers its direction.
        EXPECT_EQ(at("Canvas/HUD/TurnAhead")->activeSelf(), c.sign);
        EXPECT_EQ(at("Canvas/HUD/TurnAhead/Left")->activeSelf(), c.left);
        EXPECT_EQ(at("Canvas/HUD/TurnAhead/Right")->activeSelf(), c.right);
    }
}

TEST_F(Hud, CanvasesAndTheManagerShowAndHideTogether) {
    play(1);
    LevelsUIManager& manager = ui();
    manager.EnableCanvases(false);
    EXPECT_FALSE(at("Canvas")->activeSelf());
    // The HUD's own flag is off too, so it is not merely hidden by its parent; showing the canvas
    // alone would not bring it back.
    EXPECT_FALSE(at("Canvas/HUD")->activeSelf());
    manager.EnableCanvases(true);
    EXPECT_TRUE(shown("Canvas"));
    EXPECT_TRUE(shown("Canvas/HUD"));
    // A task change shows them again.
    manager.EnableCanvases(false);
    levels().ChangeTask();
    EXPECT_TRUE(shown("Canvas/HUD"));
}

TEST_F(Hud, EachDoorButtonHidesItselfAndReachesTheVehicleOnce) {
    play(1);
    levels().ChangeTask();  // the passenger task
    auto& doors = component<DoorsStandIn>("Game/Bus");
    // The button is put up by hand, so the test does not depend on the bus reaching a stop.
    at("Canvas/HUD/OpenDoorButton")->setActive(true);

    EXPECT_TRUE(click("Canvas/HUD/OpenDoorButton"));
    EXPECT_FALSE(shown("Canvas/HUD/OpenDoorButton"));
    // A hidden button refuses the click, which is what keeps the count of openings at one.
    EXPECT_FALSE(click("Canvas/HUD/OpenDoorButton"));
    EXPECT_EQ(doors.opens, 1);

    at("Canvas/HUD/CloseDoorButton")->setActive(true);  // all passengers are in
    EXPECT_TRUE(click("Canvas/HUD/CloseDoorButton"));
    EXPECT_FALSE(click("Canvas/HUD/CloseDoorButton"));
    EXPECT_EQ(doors.closes, 1);
    EXPECT_FALSE(shown("Canvas/HUD/CloseDoorButton"));
    EXPECT_TRUE(shown("Canvas/HUD/OpenDoorButton"));
    // The passenger task was closed exactly once: level 1 is complete.
    EXPECT_TRUE(levels().m_level.areAllTasksComplete());
    EXPECT_EQ(stored(StoreKeys::kPlayerCash), 5000);
}

TEST_F(Hud, TheCameraViewCyclesOnceAtStartAndOnEachPress) {
    play(1);
    auto& camera = component<VehicleCameraController>("Game/MainCamera");
    EXPECT_EQ(camera.currentViewIndex, 0);
    EXPECT_EQ(camera.target.get(), at("Game/Bus/Views/Driver"));
    EXPECT_TRUE(click("Canvas/HUD/CameraButton"));
    EXPECT_EQ(camera.currentViewIndex, 1);
    EXPECT_EQ(camera.target.get(), at("Game/Bus/Views/Rear"));
    // There are two views here, so the second press wraps from index 1 back to 0.
    EXPECT_TRUE(click("Canvas/HUD/CameraButton"));
    EXPECT_EQ(camera.currentViewIndex, 0);
}

TEST_F(Hud, TheVehicleAndTaskPartsFindTheHudThroughTheManager) {
    play(1);
    // Compares addresses: the manager must hold the very slider at this path, not one like it.
    EXPECT_EQ(ui().speedSlider.get(), &component<Slider>("Canvas/HUD/PlayerUI/SpeedSlider"));
    EXPECT_EQ(ui().turnSlider.get(), &component<Slider>("Canvas/HUD/PlayerUI/TurnSlider"));
    EXPECT_EQ(ui().YourSpeedUI.get(), at("Canvas/HUD/YourSpeed"));
    EXPECT_EQ(ui().PlayerUI.get(), at("Canvas/HUD/PlayerUI"));
    EXPECT_EQ(ui().SlowDownUI.get(), at("Canvas/HUD/SlowDown"));
    EXPECT_EQ(ui().GameOverText.get(), at("Canvas/Screens/GameOver/Reason"));
}

}  // namespace
}  // namespace cb::test
