// First checks of the frame loop: lifecycle order and routines.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {
namespace {

// Components registered through CB_REGISTER_COMPONENT append a word to a shared list from each
// callback, and the tests compare or count that list after running frames by hand. The list
// belongs to the fixture and is reached through this pointer, so it must be set before the first
// Tracer is added and stay set until the world is gone. Frames have a fixed length of 1/60 s, so
// game time depends on the number of frames and not on the machine.
std::vector<std::string>* gTrace = nullptr;

class Tracer : public Component {
  public:
    void onCreate() override { gTrace->push_back("create"); }
    void onEnable() override { gTrace->push_back("enable"); }
    void onStart() override { gTrace->push_back("start"); }
    void onUpdate() override { gTrace->push_back("update"); }
    void onDisable() override { gTrace->push_back("disable"); }
    void onDestroy() override { gTrace->push_back("destroy"); }
    void Ping() { gTrace->push_back("ping"); }
};

CB_REGISTER_COMPONENT(Tracer, b) {
    b.op("Ping", &Tracer::Ping);
}

struct WorldSmoke : ::testing::Test {
    std::vector<std::string> trace;
    std::unique_ptr<World> world = std::make_unique<World>();
    WorldSmoke() { gTrace = &trace; }
    ~WorldSmoke() override {
        world.reset();  // its teardown still calls back into the trace
        gTrace = nullptr;
    }
    void SetUp() override { world->setActiveScene(world->createScene("test", 1)); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world->runFrame(1.0 / 60);
    }
};

TEST_F(WorldSmoke, LifecycleRunsInOrder) {
    SceneObject& o = world->createObject("a");
    o.addComponent<Tracer>();
    // Create and enable have run by the time addComponent returns; start waits for the first
    // frame, just ahead of the first update.
    EXPECT_EQ(trace, (std::vector<std::string>{"create", "enable"}));
    frames(2);
    o.setActive(false);
    // The object is already inactive here, so destroying it adds no second "disable".
    world->destroy(o);
    frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"create", "enable", "start", "update", "update",
                                               "disable", "destroy"}));
}

TEST_F(WorldSmoke, DelayedCallWaitsGameTimeAndFreezesAtScaleZero) {
    SceneObject& o = world->createObject("a");
    auto& t = o.addComponent<Tracer>();
    t.invoke("Ping", 0.5);
    world->clock().setTimeScale(0);
    // 60 frames are 1 s of real time, twice the delay, yet at scale 0 none of it counts towards
    // the 0.5 s.
    frames(60);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "ping"), 0);
    world->clock().setTimeScale(1);
    // 30 frames of 1/60 s add up to 0.5 s only up to rounding; the 31st takes the clock clearly
    // past it, to about 0.517 s.
    frames(31);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "ping"), 1);
}

}  // namespace
}  // namespace cb
