// The desktop host: videos that end after their time and send the reward (or the
// no-reward operation) by message, exit as a quit request, findActiveComponent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/app_quit.h"
#include "platform/host/desktop_host.h"

namespace cb {
namespace {

// A component counts the messages it receives, so a test can tell whether a video ended in a
// reward, a refusal or nothing. The fixture puts the host and the quit request into the world's
// services and attaches the host to the world. From then on a call to the host starts a video, and
// running frames ends it and delivers the operation by its registered name. The last two tests use
// worlds of their own, for the component search and for quitting.
class CoinScreen : public Component {
  public:
    int rewards = 0;
    int refusals = 0;
    void Paid() { ++rewards; }
    void Refused() { ++refusals; }
};
CB_REGISTER_COMPONENT(CoinScreen, b) {
    b.op("Paid", &CoinScreen::Paid);
    b.op("Refused", &CoinScreen::Refused);
}

// One row maps a video type to its receiver: the type "coin", the component type to look for, the
// operation sent as the reward and the one sent when no video is available.
const std::vector<VideoOutcome> kOutcomes = {{"coin", "CoinScreen", "Paid", "Refused"}};

struct DesktopHostTest : ::testing::Test {
    World world;
    AppQuit quit;
    LogCapture log;
    // Declared after world, so it is destroyed before the world it is attached to.
    DesktopHost host{{}, kOutcomes};
    CoinScreen* screen = nullptr;

    void SetUp() override {
        world.services().host = &host;
        world.services().quit = &quit;
        world.setActiveScene(world.createScene("s", 1));
        SceneObject& canvas = world.createObject("Canvas");
        // The world owns the component; this pointer is good only while the Shop object lives.
        // Shop sits below Canvas, so the receiver has to be found on a child object too.
        screen = &world.createObject("Shop", &canvas).addComponent<CoinScreen>();
        host.attach(world);
    }
    void frame(double seconds = 1.0 / 60) { world.runFrame(seconds); }
};

TEST_F(DesktopHostTest, AVideoOfNoLengthRewardsInTheNextFrameNotDuringTheCall) {
    host.call("showVideo", std::string("coin"));
    EXPECT_EQ(screen->rewards, 0);
    EXPECT_EQ(host.playing(), 1u);
    frame();
    EXPECT_EQ(screen->rewards, 1);
    EXPECT_EQ(host.playing(), 0u);
    // A second frame shows that the finished video was dropped and does not pay twice.
    frame();
    EXPECT_EQ(screen->rewards, 1);
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].arg, "coin");
    EXPECT_TRUE(log.contains(LogLevel::Info, "host: showVideo(coin)"));
}

TEST_F(DesktopHostTest, AVideoPlaysItsTimeInRealTimeAlsoWhileTheGameIsPaused) {
    host.setOptions({.videoSeconds = 3, .videosAvailable = true});
    frame();  // the clock has run a frame before the call
    world.clock().setTimeScale(0);
    host.call("showVideo", std::string("coin"));
    // Five frames of 0.5 s stay below the 3 s length; the 0.6 s frame after them brings the total
    // to 3.1 s. With the time scale at 0 the game clock adds nothing, so only real time can end
    // the video.
    for (int i = 0; i < 5; ++i)
        frame(0.5);  // 2.5 s
    EXPECT_EQ(screen->rewards, 0);
    frame(0.6);
    EXPECT_EQ(screen->rewards, 1);
}

TEST_F(DesktopHostTest, WithoutVideosTheNoRewardOperationIsSent) {
    host.setOptions({.videoSeconds = 3, .videosAvailable = false});
    host.call("showVideo", std::string("coin"));
    // One frame as long as the whole video, so the result does not depend on whether the refusal
    // comes at once or after the set time.
    frame(3);
    EXPECT_EQ(screen->rewards, 0);
    EXPECT_EQ(screen->refusals, 1);
}

TEST_F(DesktopHostTest, NothingIsSentForAnUnknownTypeOrWithoutAnActiveScreen) {
    // Differs from the known "coin" only in its capital letter: types are matched exactly.
    host.call("showVideo", std::string("Coin"));
    frame();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "video type \"Coin\" has no reward"));
    // The type is known this time, but its only receiver is inactive. The reward is then lost with
    // a warning rather than kept for later, and the video still leaves the playing list.
    screen->object().setActive(false);
    host.call("showVideo", std::string("coin"));
    frame();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no CoinScreen is active to take Paid"));
    EXPECT_EQ(screen->rewards, 0);
    EXPECT_EQ(host.playing(), 0u);
}

TEST_F(DesktopHostTest, ExitAsksTheAppToQuitUnlessTheCallFails) {
    host.setFailing(true);
    EXPECT_THROW(host.call("exit", std::nullopt), HostError);
    EXPECT_FALSE(quit.requested());
    host.setFailing(false);
    // Another call that succeeds shows that the quit request comes from "exit" alone.
    host.call("ShowAD", std::nullopt);
    EXPECT_FALSE(quit.requested());
    host.call("exit", std::nullopt);
    EXPECT_TRUE(quit.requested());
}

TEST_F(DesktopHostTest, AFailedVideoCallPlaysNothing) {
    host.setFailing(true);
    EXPECT_THROW(host.call("showVideo", std::string("coin")), HostError);
    frame();
    EXPECT_EQ(host.playing(), 0u);
    EXPECT_EQ(screen->rewards, 0);
}

TEST_F(DesktopHostTest, DetachedItEndsNoVideoAndTheWorldGoesOnWithoutIt) {
    host.call("showVideo", std::string("coin"));
    // The world's services still point to the host after this; only its part in the frames ends,
    // so the started video never reaches its end.
    host.detach();
    frame();
    EXPECT_EQ(screen->rewards, 0);
}

TEST(FindActiveComponent, FindsTheFirstLiveOneOnAnActiveObject) {
    World world;
    world.setActiveScene(world.createScene("s", 1));
    // Created first, so a search that ignored the active state would return this one instead of
    // the component on Shown.
    SceneObject& hidden = world.createObject("Hidden");
    hidden.addComponent<CoinScreen>();
    hidden.setActive(false);
    SceneObject& parent = world.createObject("Parent");
    auto& shown = world.createObject("Shown", &parent).addComponent<CoinScreen>();
    EXPECT_EQ(findActiveComponent(world, "CoinScreen"), &shown);
    EXPECT_EQ(findActiveComponent(world, "NoSuchType"), nullptr);
    // No frame runs in between: a destroyed component stops being found at once, and the hidden
    // one still does not count.
    world.destroy(shown);
    EXPECT_EQ(findActiveComponent(world, "CoinScreen"), nullptr);
}

TEST(AppQuit, KeepsTheFirstReasonAndWithoutAFrontEndOnlyLogs) {
    AppQuit quit;
    quit.request("back key");
    quit.request("later");
    EXPECT_EQ(quit.reason(), "back key");
    World world;
    LogCapture log;
    // This world has no quit service yet, so the call can only log. Once the service is set below,
    // the same call reaches it, but the first reason stays.
    quitApp(world, "exit");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "nothing to quit"));
    world.services().quit = &quit;
    quitApp(world, "exit");
    EXPECT_EQ(quit.reason(), "back key");
}

}  // namespace
}  // namespace cb
