// The host bridge's calls and review mode, and the loading wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "shell/AdController.h"
#include "shell/LoadingWheel.h"
#include "shell/game_world.h"

namespace cb {
namespace {

using gametest::countLines;

// Runs the host bridge and the loading wheel in a nearly empty world, with one scene and a host
// that records its calls. Bridge tests compare the warning lines with the recorded calls, and
// wheel tests run frames and read the resulting angle. The host is declared before the world that
// points to it, so it is destroyed after the world.
struct BareWorld : ::testing::Test {
    RecordingHost host;
    World world;
    LogCapture log;
    void SetUp() override {
        world.services().host = &host;
        world.setActiveScene(world.createScene("test", 1));
    }
};

using Bridge = BareWorld;

struct HostOp {
    // For videos the line is the method, a colon and the argument, as in showVideo:coin, which is
    // why the method has a field of its own.
    const char* line;  // the warning line, also the host method
    std::function<void(AdController&)> run;
    std::optional<std::string> arg;
    const char* method;
};

TEST_F(Bridge, EachOperationLogsThenCallsTheHostUnlessInReviewMode) {
    AdController& bridge = world.createObject("AdController").addComponent<AdController>();
    // The bridge registers itself while it is being added, before any frame has run.
    ASSERT_EQ(AdController::_AdController.get(), &bridge);
    // The two video entries differ only in case, which shows that the argument reaches the host
    // unchanged.
    const std::vector<HostOp> ops = {
        {"ShowAD", [](AdController& a) { a.ShowAD(); }, std::nullopt, "ShowAD"},
        {"ShowADChangePage", [](AdController& a) { a.ShowADChangePage(); }, std::nullopt,
         "ShowADChangePage"},
        {"moregame", [](AdController& a) { a.moregame(); }, std::nullopt, "moregame"},
        {"Privacy", [](AdController& a) { a.Privacy(); }, std::nullopt, "Privacy"},
        {"exit", [](AdController& a) { a.exit(); }, std::nullopt, "exit"},
        {"showVideo:coin", [](AdController& a) { a.showVideo("coin"); }, "coin", "showVideo"},
        {"showVideo:Coin", [](AdController& a) { a.showVideo("Coin"); }, "Coin", "showVideo"},
    };
    for (const bool review : {false, true}) {
        bridge.pingce = review;
        for (const HostOp& op : ops) {
            SCOPED_TRACE(std::string(op.line) + (review ? " in review mode" : ""));
            host.clear();
            log.clear();
            op.run(bridge);
            // Expected in both modes: review mode drops the host call but not the line.
            EXPECT_EQ(countLines(log, LogLevel::Warning, op.line), 1);
            if (review) {
                EXPECT_TRUE(host.calls().empty());
                // No call was recorded, so the checks below would have no first entry to read.
                continue;
            }
            ASSERT_EQ(host.calls().size(), 1u);
            EXPECT_EQ(host.calls()[0].method, op.method);
            EXPECT_EQ(host.calls()[0].arg, op.arg);
        }
    }
}

TEST_F(Bridge, FailedHostCallIsThrownAfterTheLine) {
    AdController& bridge = world.createObject("AdController").addComponent<AdController>();
    host.setFailing(true);
    EXPECT_THROW(bridge.ShowAD(), HostError);
    // The line is still there although the call threw, so it must be written before the host is
    // called.
    EXPECT_EQ(countLines(log, LogLevel::Warning, "ShowAD"), 1);
}

TEST_F(Bridge, FirstBridgeIsKeptAcrossLoadsAndALaterOneIsDestroyedInItsFrame) {
    SceneObject& first = world.createObject("First");
    first.addComponent<AdController>();
    // Adding the component moves its object to the persistent scene at once, which is what keeps
    // it across scene loads.
    EXPECT_EQ(first.scene(), World::kPersistentScene);
    SceneObject& second = world.createObject("Second");
    second.addComponent<AdController>();
    // The second bridge does not take over the instance, even before its object is removed.
    EXPECT_EQ(AdController::_AdController.get(), first.getComponent<AdController>());
    // Removal of the second object is complete only after the frame, so the lookup by path comes
    // after it.
    world.runFrame(1.0 / 60);
    EXPECT_EQ(world.findPath("Second"), nullptr);
    EXPECT_NE(world.findPath("First"), nullptr);
}

using Wheel = BareWorld;

float zAngle(const SceneObject& o) {
    return o.transform().localEulerAngles().z;
}

TEST_F(Wheel, TurnsItsOwnObjectByAFixedStepPerFrameWhateverTheFrameLasts) {
    SceneObject& o = world.createObject("Wheel");
    o.addComponent<LoadingWheel>();
    world.runFrame(1.0 / 60);
    world.runFrame(0.5);
    world.runFrame(0.001);
    // Three equal steps of -2 degrees make -6, which reads as 354 within a full turn. Steps scaled
    // by frame time would differ widely between 0.5 s and 0.001 s.
    EXPECT_NEAR(zAngle(o), 354.0f, 1e-3f);
}

TEST_F(Wheel, TurnsTheReferencedObjectAtItsSpeed) {
    SceneObject& holder = world.createObject("Holder");
    SceneObject& target = world.createObject("Target");
    auto& wheel = holder.addComponent<LoadingWheel>();
    // Set before the first frame; with no reference the wheel turns its own object, as in the test
    // above.
    wheel.loadingWheel = &target;
    wheel.speed = 5;
    world.runFrame(1.0 / 60);
    world.runFrame(1.0 / 60);
    // Two frames at 5 degrees each, while the object that holds the component must not turn.
    EXPECT_NEAR(zAngle(target), 10.0f, 1e-3f);
    EXPECT_NEAR(zAngle(holder), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace cb
