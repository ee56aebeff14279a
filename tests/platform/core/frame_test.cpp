// The clock and the order of the phases of one frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_fixture.h"

namespace cb::test {
namespace {

// Checks the order of phases within a frame and the clock that drives them. A system, an input and
// probes write into one shared trace, which is compared with the expected sequence, while other
// tests count fixed steps or read the clock. runFrame advances the clock first, so input, updates
// and delayed calls of one frame see the same time. Systems are added by reference and live in the
// test body, so they are removed before it ends.
class RecordingSystem : public WorldSystem {
  public:
    int fixedSteps = 0;
    bool traceSteps = true;
    void frameInput(World&) override { record("sys.input"); }
    void beginFrame(World&) override { record("sys.begin"); }
    void fixedStep(World&) override {
        ++fixedSteps;
        // The count goes up even with tracing off, for tests that need only the number.
        if (traceSteps)
            record("sys.fixed");
    }
    void endFrame(World&) override { record("sys.end"); }
};

using Frame = CoreTest;

// A front-end's input: traced, with the game time and frame it reads.
struct TracedInput : FrameInput {
    double time = -1;
    uint64_t frame = 0;
    void applyInput(World& world) override {
        record("input");
        time = world.clock().time();
        frame = world.clock().frameCount();
    }
};

TEST_F(Frame, PhasesRunInTheDocumentedOrder) {
    RecordingSystem sys;
    world->addSystem(sys);
    Probe& p = probe(make("o"), "p");
    // Captures nothing, which matters for a coroutine: captures stay in the lambda object, and the
    // routine lives on in the world after this test body has ended.
    auto routine = [](Probe&) -> Routine {
        for (;;) {
            co_await waitFrame();
            record("routine");
        }
    };
    p.on(Hook::Start, [&](Probe& self) {
        self.startRoutine(routine(self));
        // Start runs in the first frame at 0.02 s, so the call is due at 0.03 s and fires in the
        // second frame, at 0.04 s.
        self.invoke("Ping", 0.01);
    });
    Ref<SceneObject> doomed(&make("doomed"));
    // Marked in its update, the object still gets late and gui in this frame; disable and destroy
    // follow after the systems' endFrame.
    probe(*doomed, "d").on(Hook::Update, [&](Probe& self) { world->destroy(self.object()); });
    trace.clear();
    TracedInput input;
    world->runFrame(0.02, &input);  // one fixed step
    world->runFrame(0.02);
    world->removeSystem(sys);
    // The second frame is run without an input, so its part has no \"input\" line. The routine
    // starts waiting in frame one and first resumes in frame two, between the updates and the
    // delayed calls.
    EXPECT_EQ(trace, (Trace{"input",     "sys.input", "sys.begin", "p.start",   "d.start",
                            "sys.fixed", "p.update",  "d.update",  "p.late",    "d.late",
                            "p.gui",     "d.gui",     "sys.end",   "d.disable", "d.destroy",  //
                            "sys.input", "sys.begin", "sys.fixed", "p.update",  "routine",
                            "p.ping",    "p.late",    "p.gui",     "sys.end"}));
}

TEST_F(Frame, InputReadsTheFramesOwnTimeAfterTheClockAdvance) {
    frames(3);
    TracedInput input;
    double updateTime = -1;
    probe(make("o"), "p").on(Hook::Update, [&](Probe&) { updateTime = world->clock().time(); });
    world->runFrame(0.25, &input);
    EXPECT_EQ(input.frame, 4u);
    // Three frames of 1/60 s and one of 0.25 s make 0.3 s; a clock advanced after the input would
    // give 0.05.
    EXPECT_DOUBLE_EQ(input.time, 3 / 60.0 + 0.25);
    EXPECT_DOUBLE_EQ(input.time, updateTime);
}

TEST_F(Frame, AFailingInputIsLoggedAndTheFrameGoesOn) {
    struct Throwing : FrameInput {
        void applyInput(World&) override { throw std::runtime_error("bad event"); }
    } input;
    LogCapture log;
    bool updated = false;
    probe(make("o"), "p").on(Hook::Update, [&](Probe&) { updated = true; });
    world->runFrame(0.02, &input);
    EXPECT_TRUE(updated);
    EXPECT_TRUE(log.contains(LogLevel::Error, "bad event"));
}

struct StepCase {
    float scale;
    int frames;
    int expectedSteps;
};

class FixedSteps : public CoreTest, public ::testing::WithParamInterface<StepCase> {};

// A step is 0.02 s of game time. One frame of 1/60 s is too short for a step; two make 0.033 s, so
// one step runs and the rest is carried on. At half speed 60 frames are 0.5 s, or 25 steps.
TEST_P(FixedSteps, StepsOfTwoHundredthsFollowGameTime) {
    const StepCase c = GetParam();
    RecordingSystem sys;
    sys.traceSteps = false;
    world->addSystem(sys);
    world->clock().setTimeScale(c.scale);
    frames(c.frames);
    world->removeSystem(sys);
    EXPECT_EQ(sys.fixedSteps, c.expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(Table, FixedSteps,
                         ::testing::Values(StepCase{1, 60, 50}, StepCase{0, 60, 0},
                                           StepCase{2, 60, 100}, StepCase{0.5f, 60, 25},
                                           StepCase{1, 600, 500}, StepCase{1, 1, 0},
                                           StepCase{1, 2, 1}));

TEST_F(Frame, ALongStallIsCappedAndNotCarriedOver) {
    RecordingSystem sys;
    sys.traceSteps = false;
    world->addSystem(sys);
    world->runFrame(1.0);
    // 1 s holds 50 steps but only 8 run. The other 42 are dropped, so the next 0.02 s adds just
    // one.
    EXPECT_EQ(sys.fixedSteps, 8);
    world->runFrame(0.02);
    EXPECT_EQ(sys.fixedSteps, 9);
    world->removeSystem(sys);
}

TEST_F(Frame, ClockReadingsFollowTheTimeScale) {
    Clock& c = world->clock();
    frames(30);
    c.setTimeScale(0.5f);
    frames(30);
    EXPECT_EQ(c.frameCount(), 60u);
    // 30 frames at full speed give 0.5 s and 30 at half speed 0.25 s, while real time counts the
    // full 1.0 s.
    EXPECT_NEAR(c.time(), 0.75, 1e-9);
    EXPECT_NEAR(c.realTime(), 1.0, 1e-9);
    EXPECT_FLOAT_EQ(c.deltaTime(), 0.5f / 60);
    EXPECT_FLOAT_EQ(c.unscaledDeltaTime(), 1.0f / 60);
    c.setTimeScale(0);
    frames(10);
    EXPECT_NEAR(c.time(), 0.75, 1e-9);
    EXPECT_EQ(c.deltaTime(), 0.0f);
}

TEST_F(Frame, TimeScaleRefusesNegativeAndNonFiniteValues) {
    LogCapture log;
    Clock& c = world->clock();
    c.setTimeScale(2);
    for (float bad : {-1.0f, -0.0001f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        c.setTimeScale(bad);
        EXPECT_EQ(c.timeScale(), 2.0f) << bad;
    }
    // One error for each refused value. Zero is allowed, since it is how the game is paused.
    EXPECT_EQ(log.count(LogLevel::Error), 4);
    c.setTimeScale(0);
    EXPECT_EQ(c.timeScale(), 0.0f);
}

TEST_F(Frame, BadFrameDurationIsRefused) {
    LogCapture log;
    frames(1);
    const double before = world->clock().time();
    world->runFrame(-1.0);
    world->runFrame(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(world->clock().time(), before);
    // Time scale is 1 here, so game and real time are equal and one saved value serves for both.
    EXPECT_EQ(world->clock().realTime(), before);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
}

TEST_F(Frame, HugeFrameDurationSaturatesTheFloatReadings) {
    world->clock().setTimeScale(std::numeric_limits<float>::max());
    // The product of the two, about 3e338, overflows even a double; the float readings must stop
    // at the largest finite value instead of becoming infinite.
    world->runFrame(1e300);
    EXPECT_EQ(world->clock().deltaTime(), std::numeric_limits<float>::max());
    EXPECT_EQ(world->clock().unscaledDeltaTime(), std::numeric_limits<float>::max());
}

TEST_F(Frame, TimeSinceSceneLoadRestartsWithTheActiveScene) {
    frames(60);
    EXPECT_NEAR(world->clock().timeSinceSceneLoad(), 1.0, 1e-9);
    const int next = world->createScene("next", 2);
    world->setActiveScene(next);
    // Zero right after the switch, without waiting for a frame. Only this reading restarts; time()
    // runs on to 1.5 s.
    EXPECT_EQ(world->clock().timeSinceSceneLoad(), 0.0);
    frames(30);
    EXPECT_NEAR(world->clock().timeSinceSceneLoad(), 0.5, 1e-9);
    EXPECT_NEAR(world->clock().time(), 1.5, 1e-9);
}

}  // namespace
}  // namespace cb::test
