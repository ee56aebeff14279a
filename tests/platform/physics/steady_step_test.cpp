// A steady fixed step allocates nothing: the buffers grow during the first steps and keep
// their capacity. Every allocation of this test program is counted here while asked.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/trigger_space.h"
#include "platform/physics/trigger_volume.h"
#include "support/allocation_counter.h"

namespace cb {
namespace {

template <class F>
long allocationsDuring(F&& f) {
    testing::AllocationCount count;
    f();
    return count();
}

TEST(SteadyStep, TriggerSpaceAllocatesNothing) {
    TriggerSpace space;
    for (int i = 0; i < 400; ++i) {
        space.add(
            Obb{{(i % 20) * 6.0f, 0, (i / 20) * 6.0f}, Quat::euler({0, i * 7.0f, 0}), {2, 2, 2}},
            Motion::Static, static_cast<uint64_t>(i), 0);
    }
    std::vector<VolumeHandle> moving;
    for (int i = 0; i < 60; ++i) {
        moving.push_back(space.add(Sphere{{i * 2.0f, 0, 0}, 1.5f}, Motion::Moving, 1000u + i, 0));
    }
    // Back and forth between two poses, so contacts start, stay and end at every step.
    std::vector<ContactEvent> events;
    const auto step = [&](int n) {
        for (size_t i = 0; i < moving.size(); ++i) {
            space.update(moving[i], Sphere{{i * 2.0f, 0, (n % 2) * 9.0f + i * 0.5f}, 1.5f});
        }
        space.step(events);
    };
    for (int n = 0; n < 4; ++n)
        step(n);
    size_t seen = 0;
    EXPECT_EQ(allocationsDuring([&] {
                  for (int n = 0; n < 20; ++n) {
                      step(n);
                      seen += events.size();
                  }
              }),
              0);
    EXPECT_GT(seen, 400u);
}

class Counter : public Component {
  public:
    int events = 0;
    void onTriggerEnter(TriggerVolume&) override { ++events; }
    void onTriggerStay(TriggerVolume&) override { ++events; }
    void onTriggerLeave(TriggerVolume&) override { ++events; }
};

TEST(SteadyStep, PhysicsSystemAllocatesNothing) {
    World world;
    PhysicsSystem physics(world);
    Counter* counter = nullptr;
    std::vector<SceneObject*> buses, zones;
    for (int i = 0; i < 50; ++i) {
        SceneObject& zone = world.createObject("Zone");
        zone.transform().setPosition({i * 4.0f, 0, 0});
        zone.addComponent<TriggerVolume>().size = {3, 3, 3};
        zones.push_back(&zone);
    }
    for (int i = 0; i < 20; ++i) {
        SceneObject& bus = world.createObject("Bus", nullptr, false);
        bus.addComponent<TriggerVolume>().moving = true;
        counter = &bus.addComponent<Counter>();
        bus.setActive(true);
        buses.push_back(&bus);
    }
    // Buses drive to and fro; one zone is moved by code at every step. Only the steps
    // are counted: the moves are the test's own doing.
    std::optional<testing::AllocationCount> count;
    const auto step = [&](int n) {
        if (count)
            count->pause();
        for (size_t i = 0; i < buses.size(); ++i) {
            buses[i]->transform().setPosition({i * 9.0f + (n % 3) * 1.5f, 0, (n % 2) * 2.0f});
        }
        zones[7]->transform().setPosition({28, (n % 2) * 10.0f, 0});
        if (count)
            count->resume();
        physics.fixedStep(world);
    };
    for (int n = 0; n < 6; ++n)
        step(n);
    count.emplace();
    for (int n = 0; n < 30; ++n)
        step(n);
    const long allocations = (*count)();
    count.reset();
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(counter->events, 10);
}

}  // namespace
}  // namespace cb
