// Timed routines: start, the kinds of wait, stopping, ownership and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "core_fixture.h"

namespace cb::test {
namespace {

// Records its destruction, to tell that a routine's frame was destroyed.
struct Sentinel {
    std::string name;
    // As a local of a coroutine body it lives in the coroutine's frame. It is destroyed when the
    // body ends or throws, and also when a suspended frame is destroyed, so ".gone" covers all
    // these ways out.
    ~Sentinel() { record(name + ".gone"); }
};

class Runner : public Component {
  public:
    // The name is taken by value because the body runs on after the call has returned; a reference
    // to a temporary string would dangle after the first wait.
    Routine frames(std::string name, int n) {
        // Declared first, so it is destroyed after the last line of the body and ".gone" follows
        // ".end".
        Sentinel s{name};
        record(name + ".begin");
        for (int i = 0; i < n; ++i) {
            co_await waitFrame();
            // Read after resuming, so it names the frame in which the wait ended. Started before
            // the first frame with n = 2, the routine records frame1 and frame2.
            record(name + ".frame" + std::to_string(world().clock().frameCount()));
        }
        record(name + ".end");
    }
    Routine seconds(std::string name, double s) {
        record(name + ".begin");
        co_await waitSeconds(s);
        record(name + ".done@" + std::to_string(world().clock().frameCount()));
    }
    Routine realSeconds(std::string name, double s) {
        co_await waitRealSeconds(s);
        record(name + ".done@" + std::to_string(world().clock().frameCount()));
    }
    // The flag is held by reference so that the routine sees later changes; the caller's variable
    // has to outlive the wait.
    Routine until(std::string name, const bool& flag) {
        co_await waitUntil([&flag] { return flag; });
        record(name + ".done@" + std::to_string(world().clock().frameCount()));
    }
    Routine failing(std::string name) {
        Sentinel s{name};
        // The wait moves the exception into a later frame, away from the startRoutine call.
        co_await waitFrame();
        throw std::runtime_error("engine stalled");
    }
};
CB_REGISTER_COMPONENT(Runner, b) {}

class DisableRecordingRunner : public Runner {
  public:
    // Writes to the same trace as Sentinel, so the order of a routine's end and onDisable can be
    // compared.
    void onDisable() override { record("runner.disable"); }
};

using Routines = CoreTest;

size_t countOf(const Trace& t, const std::string& line) {
    return static_cast<size_t>(std::count(t.begin(), t.end(), line));
}

TEST_F(Routines, StartRunsToTheFirstWaitAndEachWaitLastsIntoALaterFrame) {
    Runner& r = make("o").addComponent<Runner>();
    const RoutineId id = r.startRoutine(r.frames("a", 2));
    // Zero is what startRoutine returns when it refuses to start, so a running routine must never
    // have it as its id.
    EXPECT_NE(id, 0u);
    // startRoutine runs the body at once up to its first wait; no frame has passed yet.
    EXPECT_EQ(trace, (Trace{"a.begin"}));
    frames(1);
    EXPECT_EQ(trace, (Trace{"a.begin", "a.frame1"}));
    // More frames than the routine needs: it ends in frame 2, and the others must add nothing.
    frames(3);
    EXPECT_EQ(trace, (Trace{"a.begin", "a.frame1", "a.frame2", "a.end", "a.gone"}));
}

TEST_F(Routines, RoutineStartedDuringAFrameWaitsUntilTheNextOne) {
    SceneObject& o = make("o");
    Runner& r = o.addComponent<Runner>();
    bool started = false;
    probe(o, "p").on(Hook::Update, [&](Probe&) {
        if (!started)
            r.startRoutine(r.frames("a", 1));
        started = true;
    });
    frames(1);  // frame 1: started in its update phase
    // Routines resume after the updates of the same frame, so this one could have been resumed
    // right away. It must not be: a wait begun during frame 1 ends in frame 2 at the earliest.
    EXPECT_EQ(countOf(trace, "a.frame1"), 0u);
    frames(1);
    EXPECT_EQ(countOf(trace, "a.frame2"), 1u);
}

struct SecondsCase {
    double wait;
    double scale;
    int expectedFrame;  // frame in which the wait ends, at 1/60 s frames
};

class RoutineSeconds : public CoreTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(RoutineSeconds, WaitSecondsEndsInTheFirstFrameAtOrPastItsGameTime) {
    const SecondsCase c = GetParam();
    world->clock().setTimeScale(static_cast<float>(c.scale));
    Runner& r = make("o").addComponent<Runner>();
    r.startRoutine(r.seconds("s", c.wait));
    // Longer than the largest expected frame, 120. The frame number is part of the recorded line,
    // so a wait that ends too early or too late gives a count of 0, and the last trace line shows
    // what happened.
    frames(200);
    EXPECT_EQ(countOf(trace, "s.done@" + std::to_string(c.expectedFrame)), 1u) << trace.back();
}

INSTANTIATE_TEST_SUITE_P(Table, RoutineSeconds,
                         ::testing::Values(SecondsCase{0.0, 1, 1}, SecondsCase{-1.0, 1, 1},
                                           SecondsCase{1.0 / 60, 1, 1}, SecondsCase{0.5, 1, 30},
                                           SecondsCase{1.0, 1, 60}, SecondsCase{1.0, 2, 30},
                                           SecondsCase{1.0, 0.5, 120}));

TEST_F(Routines, TimeScaleZeroFreezesGameWaitsButNotRealOnes) {
    Runner& r = make("o").addComponent<Runner>();
    r.startRoutine(r.seconds("game", 0.5));
    r.startRoutine(r.realSeconds("real", 0.5));
    // Set after both waits have begun, so the scale must act on waits already running. Real time
    // goes on and ends its wait at frame 30, while game time stands still for all 60 frames.
    world->clock().setTimeScale(0);
    frames(60);
    EXPECT_EQ(countOf(trace, "real.done@30"), 1u);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.starts_with("game.done"); }),
              0);
    world->clock().setTimeScale(1);
    frames(30);
    // The 60 frozen frames counted for nothing, so the half second is made up of the 30 frames
    // after them, and the wait ends at 60 + 30 = 90.
    EXPECT_EQ(countOf(trace, "game.done@90"), 1u);
}

TEST_F(Routines, WaitUntilChecksOncePerFrameFromTheNextFrame) {
    Runner& r = make("o").addComponent<Runner>();
    bool flag = true;  // already true: still waits a frame
    r.startRoutine(r.until("u", flag));
    EXPECT_TRUE(trace.empty());
    frames(1);
    EXPECT_EQ(trace, (Trace{"u.done@1"}));
    flag = false;
    r.startRoutine(r.until("v", flag));
    frames(5);
    flag = true;
    frames(1);
    // "v" starts after frame 1. Frames 2 to 6 find the flag false, and frame 7 is the first to
    // find it true.
    EXPECT_EQ(trace.back(), "v.done@7");
}

TEST_F(Routines, WaitUntilTakesNamedOwningConditionsAndStdFunctions) {
    Runner& r = make("o").addComponent<Runner>();
    auto flag = std::make_shared<bool>(false);
    // The pointer comes in as a parameter, not as a capture. Parameters are copied into the
    // coroutine's frame, whereas a lambda's captures stay in the lambda object and are gone if
    // that object dies before the routine does.
    auto owning = [](std::shared_ptr<bool> f) -> Routine {
        auto ready = [f] { return *f; };  // named first, as routine.h asks of owning captures
        co_await waitUntil(ready);
        record("owning.done");
    };
    auto viaFunction = [](std::function<bool()> f) -> Routine {
        co_await waitUntil(f);
        record("function.done");
        std::function<bool()> empty;
        // Calling an empty std::function would throw, so the wait has to recognise it. The routine
        // still resumes one frame later: "function.done" comes in frame 4 and "empty.done" in
        // frame 5.
        co_await waitUntil(empty);  // an empty condition holds at once
        record("empty.done");
    };
    r.startRoutine(owning(flag));
    r.startRoutine(viaFunction([flag] { return *flag; }));
    frames(3);
    EXPECT_TRUE(trace.empty());
    *flag = true;
    frames(1);
    EXPECT_EQ(trace, (Trace{"owning.done", "function.done"}));
    frames(1);
    EXPECT_EQ(trace.back(), "empty.done");
    // The count of 1 is the test's own pointer. The finished routines must have released their
    // parameters, the named lambda and the copies held by the waits.
    EXPECT_EQ(flag.use_count(), 1) << "every copy of the condition is gone";
}

TEST_F(Routines, ThrowingWaitConditionIsLoggedAndEndsTheRoutine) {
    LogCapture log;
    Runner& r = make("o").addComponent<Runner>();
    auto body = [](Runner&) -> Routine {
        Sentinel s{"w"};
        // The condition throws when it is evaluated, not when the wait is set up. The routine is
        // not resumed afterwards, so "w.after" is missing, but its frame is destroyed and "w.gone"
        // appears.
        co_await waitUntil([]() -> bool { throw 7; });
        record("w.after");
    };
    r.startRoutine(body(r));
    probe(make("after"), "after");
    frames(2);
    EXPECT_EQ(countOf(trace, "w.gone"), 1u);
    EXPECT_EQ(countOf(trace, "w.after"), 0u);
    // One update for each of the two frames, including the one in which the condition threw.
    EXPECT_EQ(countOf(trace, "after.update"), 2u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Runner on \"o\" failed in"));
}

TEST_F(Routines, DeactivationEndsRoutinesAndDestroysTheirFrames) {
    SceneObject& parent = make("parent");
    Runner& r = make("o", &parent).addComponent<Runner>();
    r.startRoutine(r.frames("a", 100));
    r.startRoutine(r.frames("b", 100));
    frames(1);
    parent.setActive(false);
    // Checked without another frame: deactivating the parent destroys the suspended frames before
    // setActive returns, even though the routines belong to a component on a child.
    EXPECT_EQ(countOf(trace, "a.gone"), 1u);
    EXPECT_EQ(countOf(trace, "b.gone"), 1u);
    trace.clear();
    parent.setActive(true);
    frames(3);
    EXPECT_TRUE(trace.empty()) << "ended routines stay ended";
}

TEST_F(Routines, RoutinesEndBeforeOnDisableRuns) {
    auto& r = make("o").addComponent<DisableRecordingRunner>();
    r.startRoutine(r.frames("a", 100));
    r.setEnabled(false);
    // The frame is destroyed before onDisable is called, so that callback finds no routine of its
    // component still waiting.
    EXPECT_EQ(trace, (Trace{"a.begin", "a.gone", "runner.disable"}));
}

TEST_F(Routines, DestroyEndsRoutines) {
    SceneObject& o = make("o");
    Runner& r = o.addComponent<Runner>();
    r.startRoutine(r.frames("a", 100));
    world->destroy(o);
    frames(1);
    EXPECT_EQ(countOf(trace, "a.gone"), 1u);
}

TEST_F(Routines, RoutineCannotStartOnAnInactiveComponent) {
    LogCapture log;
    SceneObject& o = make("o", nullptr, false);
    Runner& r = o.addComponent<Runner>();
    // Calling frames() builds the coroutine without running its body; startRoutine does that, and
    // here it refuses. The Sentinel was never constructed, so the trace holds not even "a.gone".
    EXPECT_EQ(r.startRoutine(r.frames("a", 1)), 0u);
    EXPECT_TRUE(trace.empty()) << "the body never ran";
    EXPECT_TRUE(log.contains(LogLevel::Warning, "cannot start"));
}

TEST_F(Routines, StopRoutineFromOutsideAndFromInsideItself) {
    Runner& r = make("o").addComponent<Runner>();
    const RoutineId a = r.startRoutine(r.frames("a", 100));
    frames(1);
    r.stopRoutine(a);
    // The routine is suspended at a wait, so stopping it destroys its frame at once, without
    // waiting for the next frame.
    EXPECT_EQ(trace.back(), "a.gone");

    // Declared before the body so that it can be captured by reference. It receives the id when
    // startRoutine returns, which is before the first wait ends and the body reads it.
    RoutineId self = 0;
    auto body = [&](Runner& owner) -> Routine {
        Sentinel s{"self"};
        co_await waitFrame();
        // The frame is in use at this moment and cannot be destroyed under the running body. The
        // stop is remembered and carried out when the body reaches its next wait.
        owner.stopRoutine(self);
        record("self.rest-of-step");  // runs on to its next wait
        co_await waitFrame();
        record("self.never");
    };
    self = r.startRoutine(body(r));
    frames(3);
    EXPECT_EQ(countOf(trace, "self.rest-of-step"), 1u);
    EXPECT_EQ(countOf(trace, "self.never"), 0u);
    EXPECT_EQ(countOf(trace, "self.gone"), 1u);
}

TEST_F(Routines, StopAllEndsOnlyThatComponentsRoutines) {
    Runner& a = make("a").addComponent<Runner>();
    Runner& b = make("b").addComponent<Runner>();
    a.startRoutine(a.frames("a1", 100));
    a.startRoutine(a.frames("a2", 100));
    const RoutineId last = b.startRoutine(b.frames("b1", 2));
    a.stopAllRoutines();
    // Both frames are gone before any frame runs, while b's routine goes on to its end.
    EXPECT_EQ(countOf(trace, "a1.gone") + countOf(trace, "a2.gone"), 2u);
    frames(3);
    EXPECT_EQ(countOf(trace, "b1.end"), 1u);
    EXPECT_GT(a.startRoutine(a.frames("a3", 1)), last) << "ids are never reused";
}

TEST_F(Routines, OneRoutineStopsAnotherAndStartsAThird) {
    Runner& r = make("o").addComponent<Runner>();
    const RoutineId victim = r.startRoutine(r.frames("victim", 100));
    auto boss = [&](Runner& owner) -> Routine {
        co_await waitFrame();
        owner.stopRoutine(victim);
        // Starting a routine while the list of routines is being processed: the child runs to its
        // first wait inside this call, but the pass under way must not resume it too, so its wait
        // ends in frame 2.
        owner.startRoutine(owner.frames("child", 1));
        record("boss.end");
    };
    r.startRoutine(boss(r));
    frames(1);
    EXPECT_EQ(countOf(trace, "victim.gone"), 1u);
    const auto childBegin = std::find(trace.begin(), trace.end(), "child.begin");
    ASSERT_NE(childBegin, trace.end());
    EXPECT_LT(childBegin, std::find(trace.begin(), trace.end(), "boss.end"))
        << "a started routine runs to its first wait at once";
    EXPECT_EQ(countOf(trace, "child.frame1"), 0u);
    frames(1);
    EXPECT_EQ(countOf(trace, "child.frame2"), 1u);
}

TEST_F(Routines, RoutineDeactivatingItsOwnObjectEndsAtItsNextWait) {
    SceneObject& o = make("o");
    Runner& r = o.addComponent<Runner>();
    auto body = [&](Runner&) -> Routine {
        Sentinel s{"r"};
        co_await waitFrame();
        // Deactivation ends the component's routines, including the one now running. As with a
        // stop from inside, the step finishes and the frame is destroyed at the next wait.
        o.setActive(false);
        record("r.step-finishes");
        co_await waitFrame();
        record("r.never");
    };
    r.startRoutine(body(r));
    frames(3);
    EXPECT_EQ(trace, (Trace{"r.step-finishes", "r.gone"}));
}

TEST_F(Routines, RoutineDestroyingItsOwnObjectImmediatelyIsSafe) {
    SceneObject& o = make("o");
    Runner& r = o.addComponent<Runner>();
    auto body = [&](World& w, SceneObject& self) -> Routine {
        Sentinel s{"r"};
        co_await waitFrame();
        // This frees the component that owns the routine while the body is still running, so the
        // frame has to outlive its owner until the next wait. After this line the body no longer
        // touches the object.
        w.destroyImmediate(self);
        co_await waitFrame();
        record("r.never");
    };
    r.startRoutine(body(*world, o));
    frames(3);
    EXPECT_EQ(trace, (Trace{"r.gone"}));
}

TEST_F(Routines, ExceptionIsLoggedWithTypeAndPathAndEndsOnlyThatRoutine) {
    LogCapture log;
    SceneObject& bus = make("Bus");
    Runner& r = make("Engine", &bus).addComponent<Runner>();
    r.startRoutine(r.failing("bad"));
    r.startRoutine(r.frames("good", 3));
    probe(make("other"), "other");
    frames(4);
    // A routine has no callback name, so the report says "in a routine" after the type and path.
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "Runner on \"Bus/Engine\" failed in a routine: engine stalled"));
    EXPECT_EQ(countOf(trace, "bad.gone"), 1u);
    // "good" belongs to the same component as the failed routine and still runs to its end in
    // frame 3.
    EXPECT_EQ(countOf(trace, "good.end"), 1u);
    EXPECT_EQ(countOf(trace, "other.update"), 4u);
}

TEST_F(Routines, RoutinesResumeInStartOrder) {
    Runner& r = make("o").addComponent<Runner>();
    r.startRoutine(r.frames("x", 1));
    r.startRoutine(r.frames("y", 1));
    r.startRoutine(r.frames("z", 1));
    trace.clear();
    frames(1);
    // Each routine completes its step before the next is resumed: "x" has ended and its frame is
    // gone before "y" continues.
    EXPECT_EQ(trace, (Trace{"x.frame1", "x.end", "x.gone", "y.frame1", "y.end", "y.gone",
                            "z.frame1", "z.end", "z.gone"}));
}

TEST_F(Routines, RoutinesRunAfterUpdatesAndBeforeLateUpdates) {
    SceneObject& o = make("o");
    Runner& r = o.addComponent<Runner>();
    probe(o, "p");
    // Takes the probe past its start, so that the compared frame contains just the per-frame
    // callbacks. It also makes the next frame number 2, hence "a.frame2".
    frames(1);
    r.startRoutine(r.frames("a", 1));
    trace.clear();
    frames(1);
    EXPECT_EQ(trace, (Trace{"p.update", "a.frame2", "a.end", "a.gone", "p.late", "p.gui"}));
}

TEST_F(Routines, WorldTeardownDestroysWaitingRoutines) {
    Runner& r = make("o").addComponent<Runner>();
    r.startRoutine(r.frames("a", 100));
    // The routine is still suspended here. Destroying the world must destroy its frame too, and
    // the trace must outlive the world for the Sentinel to write to it.
    world.reset();
    EXPECT_EQ(countOf(trace, "a.gone"), 1u);
}

}  // namespace
}  // namespace cb::test
