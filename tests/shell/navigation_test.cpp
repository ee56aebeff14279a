// Moving between scenes: the scene controller's moves, the splash delay, the loading
// scene's background load and the one-controller rule. The data folder holds a build
// list of small scenes: 0 splash (controller, bridge, splash), 1 main menu, 2-5 and 7
// plain scenes, 6 loading, 8 copies of the controller and the bridge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "shell/AdController.h"
#include "shell/LoadingController.h"
#include "shell/SceneController.h"
#include "shell/game_world.h"

namespace cb {
namespace {

using gametest::countLines;
using gametest::GameWorld;

// These indices must match the order of the data folder's build list, because the controller loads
// scenes by number.
constexpr int kSplash = 0;
constexpr int kMainMenu = 1;
// Has a plain scene on either side, 3 and 5, so the moves to the next and previous scene both land
// somewhere without behaviour of its own.
constexpr int kMiddle = 4;
// Directly before the gameplay scene on purpose: one step back from 7 reaches 6, and the loading
// scene then loads 6 + 1.
constexpr int kLoading = 6;
constexpr int kGameplay = 7;
constexpr int kCopies = 8;

// The line the controller logs as a warning on a move. The text, with its full-width colon, has to
// match the log exactly.
std::string sceneIndexLine(int n) {
    return "场景index：" + std::to_string(n);
}

struct Navigation : ::testing::Test {
    GameWorld game{gametest::testData("shell")};
    LogCapture log;

    // Valid once the splash scene has been opened, since that scene brings the controller.
    SceneController& controller() { return *SceneController::instance; }
    // Opens the splash, then goes to `buildIndex` through the controller and forgets
    // what that move logged and called.
    void startAt(int buildIndex) {
        // Goes through the splash even for other targets, because the controller and the bridge
        // are created there and stay alive across loads.
        game.open(kSplash);
        // A failed ASSERT returns from this helper alone. The calling test carries on, so its
        // later failures may just follow from this one.
        ASSERT_TRUE(SceneController::instance);
        if (buildIndex != kSplash) {
            controller().GotoScene(buildIndex);
            game.frame();
            ASSERT_EQ(game.active(), buildIndex);
        }
        // Drops the page-change call and log lines of the way here, so that tests can count from
        // zero.
        game.host.clear();
        log.clear();
    }
};

struct Move {
    const char* name;
    std::function<void(SceneController&)> run;
    int expected;  // SceneNumber and the scene that becomes active
};

TEST_F(Navigation, EachMoveLoadsByBuildIndexNextFrameWithOnePageChangeCall) {
    const std::vector<Move> moves = {
        {"NextScene", [](SceneController& s) { s.NextScene(); }, 5},
        {"PreviousScene", [](SceneController& s) { s.PreviousScene(); }, 3},
        {"ReloadScene", [](SceneController& s) { s.ReloadScene(); }, kMiddle},
        {"GotoScene(2)", [](SceneController& s) { s.GotoScene(2); }, 2},
        {"GotoScene(active)", [](SceneController& s) { s.GotoScene(kMiddle); }, kMiddle},
        {"GotoMainMenu", [](SceneController& s) { s.GotoMainMenu(); }, kMainMenu},
    };
    startAt(kMiddle);
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        // Brings the world back to scene 4 when the last move left it. After a move that ends on
        // 4, such as `ReloadScene`, there is nothing to undo.
        if (game.active() != kMiddle) {
            controller().GotoScene(kMiddle);
            game.frame();
        }
        // Cleared after the way back, which makes a host call and a log line of its own.
        game.host.clear();
        log.clear();
        // This identifies the loaded scene and not its build index. Reloading goes from index 4 to
        // index 4, so only this value can show that a new load took place.
        const int before = game.world->activeScene();

        move.run(controller());
        // `SceneNumber` changes within the call, a frame before the scene does.
        EXPECT_EQ(controller().SceneNumber, move.expected);
        EXPECT_EQ(game.world->activeScene(), before) << "the switch waits for the next frame";
        game.frame();

        EXPECT_EQ(game.active(), move.expected);
        EXPECT_NE(game.world->activeScene(), before) << "the scene is loaded afresh";
        EXPECT_EQ(countLines(log, LogLevel::Warning, sceneIndexLine(move.expected)), 1);
        ASSERT_EQ(game.host.calls().size(), 1u);
        EXPECT_EQ(game.host.calls()[0].method, "ShowADChangePage");
        EXPECT_FALSE(game.host.calls()[0].arg.has_value());
    }
}

TEST_F(Navigation, PreviousSceneLogsTheActiveIndexWithoutSpace) {
    startAt(kMiddle);
    controller().PreviousScene();
    // The index follows the text directly: "again" and 4 give "again4".
    EXPECT_EQ(countLines(log, LogLevel::Info, "Here I am again4"), 1);
}

TEST_F(Navigation, FailedPageChangeCallReachesTheCallerAndTheSceneStillChanges) {
    startAt(kMiddle);
    game.host.setFailing(true);
    // The error leaves `NextScene`, yet the frame below still reaches scene 5. The load request
    // therefore must not depend on the host call succeeding.
    EXPECT_THROW(controller().NextScene(), HostError);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "ShowADChangePage"));
    game.frame();
    EXPECT_EQ(game.active(), 5);
}

TEST_F(Navigation, ReviewModeMakesNoHostCallButStillMoves) {
    startAt(kMiddle);
    // With this flag set the call is still logged, as the last check shows, but it does not reach
    // the host.
    AdController::_AdController->pingce = true;
    controller().NextScene();
    game.frame();
    EXPECT_EQ(game.active(), 5);
    EXPECT_TRUE(game.host.calls().empty());
    EXPECT_EQ(countLines(log, LogLevel::Warning, "ShowADChangePage"), 1);
}

TEST_F(Navigation, IndexOutsideTheBuildListLeavesTheSceneInPlace) {
    startAt(kSplash);
    controller().PreviousScene();
    // 0 - 1 = -1 is stored as it is, without clamping. The load is what fails, and the splash
    // stays active.
    EXPECT_EQ(controller().SceneNumber, -1);
    game.frame();
    EXPECT_EQ(game.active(), kSplash);
    // The page-change call goes out even though no scene change follows.
    EXPECT_EQ(game.host.count("ShowADChangePage"), 1);
}

TEST_F(Navigation, SplashMovesOnSixSecondsAfterItStarts) {
    game.open(kSplash);
    // 5.9 s is just short of the delay and the 0.2 s below carry it to 6.1 s, so the move is
    // pinned to a narrow window around 6 s.
    game.runFor(5.9);
    EXPECT_EQ(game.active(), kSplash);
    EXPECT_TRUE(game.host.calls().empty());
    game.runFor(0.2);
    EXPECT_EQ(game.active(), kMainMenu);
    EXPECT_EQ(SceneController::instance->SceneNumber, kMainMenu);
    EXPECT_EQ(countLines(log, LogLevel::Warning, sceneIndexLine(kMainMenu)), 1);
    EXPECT_EQ(game.host.count("ShowADChangePage"), 1);
    // Together with the count above, this shows that the page change was the one host call of any
    // kind.
    EXPECT_EQ(game.host.calls().size(), 1u);
}

TEST_F(Navigation, SplashDelayIsGameTime) {
    game.open(kSplash);
    // At scale 0 the frames still run but game time stands still, so these 10 s use up none of the
    // delay. The full 6 s are still to come afterwards.
    game.world->clock().setTimeScale(0);
    game.runFor(10);
    EXPECT_EQ(game.active(), kSplash);
    game.world->clock().setTimeScale(1);
    game.runFor(6.1);
    EXPECT_EQ(game.active(), kMainMenu);
}

// Next level from the gameplay scene: one step back to the loading scene, which loads
// the gameplay scene again in the background, by itself.
TEST_F(Navigation, LoadingSceneLoadsTheNextSceneInTheBackgroundWithoutHostCall) {
    startAt(kGameplay);
    // The gameplay scene returns under the same build index, so the wait below needs this value to
    // tell the new load from the old one.
    const int firstGameplay = game.world->activeScene();
    controller().currentLevel = 3;

    // Raised before the step back, as a caller would do it. The controller outlives both loads, so
    // the 4 is still there at the end.
    controller().currentLevel += 1;
    controller().PreviousScene();
    game.frame();
    ASSERT_EQ(game.active(), kLoading);
    auto* loading = game.world->findObjectOfType<LoadingController>();
    ASSERT_NE(loading, nullptr);
    EXPECT_NE(loading->async, nullptr) << "the load starts with the scene";

    // The load runs in the background and takes no fixed number of frames, so the test waits for
    // the scene and does not count frames.
    ASSERT_TRUE(game.waitForScene(kGameplay, firstGameplay));
    EXPECT_EQ(controller().currentLevel, 4);
    EXPECT_EQ(controller().SceneNumber, kLoading) << "the background load leaves it alone";
    EXPECT_EQ(game.host.calls().size(), 1u) << "only the step back made a host call";
    EXPECT_EQ(countLines(log, LogLevel::Warning, sceneIndexLine(kGameplay)), 0);
    EXPECT_EQ(countLines(log, LogLevel::Warning, sceneIndexLine(kLoading)), 1);
}

TEST_F(Navigation, LaterCopiesOfControllerAndBridgeRemoveThemselves) {
    startAt(kSplash);
    SceneController* first = SceneController::instance.get();
    AdController* bridge = AdController::_AdController.get();
    // Marks the first controller with values of its own, so that a copy taking over or overwriting
    // them would show.
    first->currentLevel = 3;
    first->vehicleNumber = 2;

    first->GotoScene(kCopies);
    game.frame();

    ASSERT_EQ(game.active(), kCopies);
    EXPECT_EQ(SceneController::instance.get(), first);
    EXPECT_EQ(AdController::_AdController.get(), bridge);
    EXPECT_EQ(first->currentLevel, 3);
    EXPECT_EQ(first->vehicleNumber, 2);
    EXPECT_EQ(first->MainMenuSceneNo, kMainMenu);
    std::vector<SceneController*> controllers;
    game.world->findObjectsOfType(controllers, true);
    // The copy itself must be gone, not just passed over as the instance.
    EXPECT_EQ(controllers.size(), 1u);
    std::vector<AdController*> bridges;
    game.world->findObjectsOfType(bridges, true);
    EXPECT_EQ(bridges.size(), 1u);
    EXPECT_EQ(game.world->findPath("LateSceneController"), nullptr);
    EXPECT_EQ(game.world->findPath("LateAdController"), nullptr);
    EXPECT_NE(game.world->findPath("Stage"), nullptr) << "the rest of the scene stays";
}

TEST_F(Navigation, PersistentObjectsSurviveEveryLoad) {
    startAt(kMiddle);
    controller().GotoMainMenu();
    game.frame();
    // The controller and the bridge are joined by a third object, which shows that surviving a
    // load is not special to those two types.
    for (const char* name : {"SceneController", "AdController", "Keeper"}) {
        SceneObject* o = game.world->findPath(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->scene(), World::kPersistentScene) << name;
    }
    // The counter-check: an ordinary object of the splash scene is gone, so the loads do unload
    // what is not persistent.
    EXPECT_EQ(game.world->findPath("Splash"), nullptr);
}

}  // namespace
}  // namespace cb
