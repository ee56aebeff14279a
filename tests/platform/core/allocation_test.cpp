// The frame loop allocates nothing in steady state: components updating, routines waiting
// in every way, delayed calls coming due and being scheduled again, objects toggled.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "support/allocation_counter.h"

namespace cb::test {
namespace {

// Fills a world with updating components, waiting routines, self-repeating calls and an object
// switched on and off, then counts allocations over 300 frames. The small component classes each
// produce one kind of load, and their counters show afterwards that the load ran. Thirty frames go
// by uncounted first, so that containers can grow to their working size. The order matters: build,
// warm up, count, then assert.
class Ticker : public Component {
  public:
    int ticks = 0;
    void onUpdate() override { ++ticks; }
};

// Flips its target on or off once per late update. It must sit on an object outside the target,
// since switching off its own object would end its updates.
class Toggler : public Component {
  public:
    SceneObject* target = nullptr;
    void onLateUpdate() override { target->setActive(!target->activeSelf()); }
};

// Keeps one delayed call going by scheduling itself again each time it runs. The call is made by
// name, so the string must match the operation registered below.
class Rescheduler : public Component {
  public:
    int calls = 0;
    void Again() {
        ++calls;
        invoke("Again", 0.05);
    }
};
CB_REGISTER_COMPONENT(Rescheduler, b) {
    b.op("Again", &Rescheduler::Again);
}

// Has one endless routine for each way of waiting; all four add to the same resumes counter.
class Waiter : public Component {
  public:
    int resumes = 0;
    Routine everyFrame() {
        for (;;) {
            co_await waitFrame();
            ++resumes;
        }
    }
    Routine everyTenth() {
        for (;;) {
            co_await waitSeconds(0.1);
            ++resumes;
        }
    }
    Routine everyRealTenth() {
        for (;;) {
            co_await waitRealSeconds(0.1);
            ++resumes;
        }
    }
    // The routine keeps these pointers across frames, so what they point to must stay valid while
    // it is being run. The count in seen goes up just when the frame divides evenly, because &&
    // skips the right side otherwise.
    Routine whenEven(const uint64_t* frame, const int* divisor, int* seen) {
        for (;;) {
            // Captures more than fits in a small callable buffer.
            co_await waitUntil(
                [frame, divisor, seen] { return *frame % *divisor == 0 && ++*seen > 0; });
            ++resumes;
            // Lets the frame number move on before the condition is asked again; the same frame
            // would satisfy it a second time.
            co_await waitFrame();
        }
    }
};

class NullSystem : public WorldSystem {
  public:
    int steps = 0;
    void fixedStep(World&) override { ++steps; }
};

TEST(Allocation, SteadyStateFramesAllocateNothing) {
    World world;
    world.setActiveScene(world.createScene("steady", 1));
    NullSystem system;
    world.addSystem(system);
    for (int i = 0; i < 50; ++i) {
        SceneObject& o = world.createObject("o");
        o.addComponent<Ticker>();
        o.addComponent<QuietProbe>().label = "q";
    }
    gTrace = nullptr;
    SceneObject& toggled = world.createObject("toggled");
    world.createObject("child", &toggled).addComponent<Ticker>();
    world.createObject("toggler").addComponent<Toggler>().target = &toggled;
    uint64_t frame = 0;
    int divisor = 3;
    int seen = 0;
    std::vector<Waiter*> waiters;
    for (int i = 0; i < 20; ++i) {
        Waiter& w = world.createObject("w").addComponent<Waiter>();
        w.startRoutine(w.everyFrame());
        w.startRoutine(w.everyTenth());
        w.startRoutine(w.everyRealTenth());
        w.startRoutine(w.whenEven(&frame, &divisor, &seen));
        waiters.push_back(&w);
    }
    for (int i = 0; i < 20; ++i) {
        auto& r = world.createObject("r").addComponent<Rescheduler>();
        // Starts are spread from 0 to 0.19 s, so the calls come due in different frames and not in
        // one burst.
        r.invoke("Again", 0.01 * i);
        r.invoke("Again", 1000);  // pending all along
    }
    // Half a second of warm-up: the tenth-of-a-second waits come round several times, and each
    // repeating call has been rescheduled before counting begins.
    for (int i = 0; i < 30; ++i) {
        // Copied before the frame runs, so the conditions see one fixed number throughout it.
        frame = world.clock().frameCount();
        world.runFrame(1.0 / 60);
    }

    long allocations = 0;
    {
        cb::testing::AllocationCount count;
        for (int i = 0; i < 300; ++i) {
            frame = world.clock().frameCount();
            world.runFrame(1.0 / 60);
        }
        allocations = count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(system.steps, 200);
    // The 30 + 300 frames make 5.5 s; everyFrame() alone accounts for about 330 resumes. These
    // lower bounds guard against a count of zero that came from nothing running.
    EXPECT_GT(waiters[0]->resumes, 300);
    EXPECT_GT(seen, 50);
}

}  // namespace
}  // namespace cb::test
