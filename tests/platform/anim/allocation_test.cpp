// Walking figures cost no allocation per frame: transitions, looping events, motion,
// the states' curves.
#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "../render/field_stub.h"
#include "platform/anim/animator.h"

namespace cb::testing {
namespace {

// Runs 200 animated objects through a warm-up, then counts heap allocations over 120 frames and
// expects none. Footfall receives the looping event, so its step total proves that the measured
// frames did real work. Triggers fired during the count bring state changes into it.
class Footfall : public Component {
  public:
    int steps = 0;
    void Step(int n) { steps += n; }
};
CB_REGISTER_COMPONENT(Footfall, b) {
    b.op("Step", &Footfall::Step);
}

TEST(AnimatorAllocations, SteadyFramesAllocateNothing) {
    World world;
    world.setActiveScene(world.createScene("walk", 1));
    const auto definition = nlohmann::json::parse(R"({
        "parameters": [{"name": "Forward", "type": "float"}, {"name": "Wave", "type": "trigger"}],
        "states": [{"name": "Idle", "loop": true,
                    "curves": [{"path": "", "property": "scale", "keys": [[0, 1], [1, 1.1]]}]},
                   {"name": "Walk", "length": 0.25, "loop": true,
                    "events": [{"time": 0.1, "op": "Step", "arg": 1}],
                    "curves": [{"path": "", "property": "rotation.z", "keys": [[0, 0], [0.25, 9]]},
                               {"path": "", "property": "alpha", "keys": [[0, 1], [0.25, 0.5]]}]}],
        "transitions": [{"from": "Idle", "to": "Walk", "conditions": [{"param": "Forward", "mode": "greater"}]},
                        {"from": "any", "to": "Idle", "conditions": [{"param": "Wave", "mode": "if"}]}],
        "motionParameter": "Forward"
    })");
    std::vector<Animator*> figures;
    std::vector<Footfall*> feet;
    for (int i = 0; i < 200; ++i) {
        SceneObject& o = world.createObject("Figure");
        feet.push_back(&o.addComponent<Footfall>());
        auto& a = o.addComponent<Animator>();
        FieldStub ctx;
        ctx.load(a, definition);
        figures.push_back(&a);
    }
    // Ids are looked up beforehand, so that the measured loop sets parameters without names.
    const int forward = figures[0]->parameterId("Forward");
    const int wave = figures[0]->parameterId("Wave");
    for (Animator* a : figures)
        a->setFloat(forward, 0.45f);
    // Work done on first use, such as compiling the definition, has to be over before counting
    // begins.
    for (int i = 0; i < 10; ++i)
        world.runFrame(1.0 / 60);

    AllocationCount count;
    for (int i = 0; i < 120; ++i) {
        // Fires at frames 0, 30, 60 and 90, on figures 0 to 3 in turn.
        if (i % 30 == 0)
            figures[static_cast<size_t>(i / 30)]->setTrigger(wave);
        world.runFrame(1.0 / 60);
    }
    // Read before the checks, which may allocate themselves.
    const long allocated = count();
    EXPECT_EQ(allocated, 0);
    // The last figure is never waved at, and its 130 frames, about 2.2 s, hold more than eight
    // passes of 0.25 s.
    EXPECT_GT(feet.back()->steps, 5);
    EXPECT_EQ(figures[0]->currentState(), "Walk");  // waved, then walked on
}

}  // namespace
}  // namespace cb::testing
