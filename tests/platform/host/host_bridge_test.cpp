// The recording host and messages sent by object name.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"

namespace cb {
namespace {

// A component keeps what its two operations received, one taking nothing and the other a string,
// so the tests can see which message arrived. The first test needs no world and checks the host
// that only records calls. The others send messages by object and operation name and read the
// returned number, 1 for a delivered message and 0 for one without a taker, along with the log.
class Rewarded : public Component {
  public:
    int rewards = 0;
    std::string last;
    void Reward() { ++rewards; }
    void RewardNamed(std::string what) { last = std::move(what); }
};
CB_REGISTER_COMPONENT(Rewarded, b) {
    b.op("Reward", &Rewarded::Reward);
    b.op("RewardNamed", &Rewarded::RewardNamed);
}

TEST(RecordingHost, RecordsCallsAndFailsWhenTold) {
    RecordingHost host;
    host.call("ShowAD", std::nullopt);
    host.setFailing(true);
    EXPECT_THROW(host.call("showVideo", std::string("coin")), HostError);
    // The call that threw is recorded as well, with its argument and marked as failed, so a test
    // can still see what was asked.
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[1].arg, "coin");
    EXPECT_TRUE(host.calls()[1].failed);
    EXPECT_EQ(host.count("ShowAD"), 1);
}

struct SendMessageTest : ::testing::Test {
    World world;
    LogCapture log;
    void SetUp() override { world.setActiveScene(world.createScene("s", 1)); }
};

TEST_F(SendMessageTest, CallsTheOperationOnTheActiveObjectByName) {
    SceneObject& canvas = world.createObject("Canvas");
    auto& r = world.createObject("Shop", &canvas).addComponent<Rewarded>();
    // Shop is found by its bare name although it is a child of Canvas.
    EXPECT_EQ(sendMessage(world, "Shop", "Reward"), 1);
    EXPECT_EQ(sendMessage(world, "Shop", "RewardNamed", Value(std::string("coin"))), 1);
    EXPECT_EQ(r.rewards, 1);
    EXPECT_EQ(r.last, "coin");
}

TEST_F(SendMessageTest, InactiveOrMissingTargetsAndWrongArgumentsAreReported) {
    SceneObject& shop = world.createObject("Shop");
    auto& r = shop.addComponent<Rewarded>();
    shop.setActive(false);
    EXPECT_EQ(sendMessage(world, "Shop", "Reward"), 0);
    EXPECT_EQ(sendMessage(world, "Nobody", "Reward"), 0);
    shop.setActive(true);
    // The object is active again, so only the operation is missing. With the inactive object and
    // the unknown name above, that makes the three warnings counted next.
    EXPECT_EQ(sendMessage(world, "Shop", "Missing"), 0);
    EXPECT_EQ(log.count(LogLevel::Warning), 3);
    // A string where none is taken is the handler's failure, logged; nothing runs.
    sendMessage(world, "Shop", "Reward", Value(std::string("x")));
    EXPECT_EQ(r.rewards, 0);
    // A handler that fails is logged as an error, apart from the warnings for messages that found
    // no taker.
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

}  // namespace
}  // namespace cb
