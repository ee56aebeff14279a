// Delayed calls of named operations: timing in game time, independence, cancelling,
// ordering, and what happens to calls whose component goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core_fixture.h"

namespace cb::test {

// Checks calls that a component schedules on itself by operation name. Registering the Probe
// methods here is what lets invoke find them. Tests schedule calls, step the fixture's world,
// usually in frames of 1/60 s, and read pings, isInvoking or the trace. Delays count in game time,
// so frame counts follow from them: 0.1 s is past by frame 10, and 0.5 s falls on frame 30.
CB_REGISTER_COMPONENT(Probe, b) {
    b.op("Ping", &Probe::Ping);
    b.op("Pong", &Probe::Pong);
    b.op("Fail", &Probe::Fail);
    b.op("Chain", &Probe::Chain);
    // Take needs an int, so it is registered only to be refused: it must give a different error
    // from a name that does not exist.
    b.op("Take", &Probe::Take);
}

namespace {

using DelayedCalls = CoreTest;

TEST_F(DelayedCalls, FiresAfterItsGameSeconds) {
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", 0.5);
    EXPECT_TRUE(p.isInvoking("Ping"));
    // 29 / 60 is about 0.483 s, one frame short of the delay.
    frames(29);
    EXPECT_EQ(p.pings, 0);
    frames(1);  // frame 30: 0.5 s
    EXPECT_EQ(p.pings, 1);
    EXPECT_FALSE(p.isInvoking("Ping"));
    frames(60);
    EXPECT_EQ(p.pings, 1);
}

TEST_F(DelayedCalls, ZeroDelayFiresInTheNextFrame) {
    SceneObject& o = make("o");
    Probe& p = probe(o, "p");
    frames(1);
    p.on(Hook::Update, [](Probe& self) {
        // The update of the following frame runs before the pending call fires, with pings still
        // 0, so without the isInvoking check it would queue a second Ping.
        if (self.pings == 0 && !self.isInvoking("Ping"))
            self.invoke("Ping", 0);
    });
    frames(1);
    EXPECT_EQ(p.pings, 0);
    frames(1);
    EXPECT_EQ(p.pings, 1);
}

// The first call is due at 1.0 s. The second is made at 0.5 s and due at 1.5 s, so a reset would
// show as no ping at 1.0 s.
TEST_F(DelayedCalls, EachSchedulingIsIndependent) {
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", 1.0);
    frames(30);
    p.invoke("Ping", 1.0);  // a second call, not a reset of the first
    frames(30);             // t = 1.0
    EXPECT_EQ(p.pings, 1);
    frames(30);  // t = 1.5
    EXPECT_EQ(p.pings, 2);
}

TEST_F(DelayedCalls, CancelByNameOrAll) {
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", 0.1);
    p.invoke("Ping", 0.2);
    p.invoke("Pong", 0.1);
    p.cancelInvoke("Ping");
    EXPECT_FALSE(p.isInvoking("Ping"));
    EXPECT_TRUE(p.isInvoking("Pong"));
    EXPECT_TRUE(p.isInvoking(""));
    frames(30);
    EXPECT_EQ(p.pings, 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.pong"), 1);

    p.invoke("Ping", 0.1);
    p.invoke("Pong", 0.1);
    p.cancelInvoke();
    EXPECT_FALSE(p.isInvoking(""));
    frames(30);
    EXPECT_EQ(p.pings, 0);
    // Still 1, from the first half of the test: the cancelled Pong added nothing.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.pong"), 1);
}

TEST_F(DelayedCalls, CancelOnlyTouchesItsOwnComponent) {
    Probe& a = probe(make("a"), "a");
    Probe& b = probe(make("b"), "b");
    a.invoke("Ping", 0.1);
    b.invoke("Ping", 0.1);
    a.cancelInvoke("Ping");
    EXPECT_TRUE(b.isInvoking("Ping"));
    frames(10);
    EXPECT_EQ(a.pings, 0);
    EXPECT_EQ(b.pings, 1);
}

// 15 frames use up 0.25 s of the delay and the 600 frozen frames none of it, so exactly 15 more
// frames are needed after the scale is restored.
TEST_F(DelayedCalls, TimeScaleZeroFreezesThem) {
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", 0.5);
    frames(15);
    world->clock().setTimeScale(0);
    frames(600);
    EXPECT_EQ(p.pings, 0);
    world->clock().setTimeScale(1);
    frames(14);
    EXPECT_EQ(p.pings, 0);
    frames(1);
    EXPECT_EQ(p.pings, 1);
}

TEST_F(DelayedCalls, DueCallsRunByDueTimeThenSchedulingOrder) {
    Probe& a = probe(make("a"), "a");
    Probe& b = probe(make("b"), "b");
    Probe& c = probe(make("c"), "c");
    Probe& d = probe(make("d"), "d");
    a.invoke("Ping", 0.5);
    b.invoke("Ping", 0.2);
    c.invoke("Ping", 0.5);
    d.invoke("Ping", 0.2);
    a.invoke("Pong", 0.2);
    trace.clear();
    world->runFrame(1.0);  // everything is due in this one frame
    Trace calls;
    for (const auto& l : trace) {
        if (l.ends_with(".ping") || l.ends_with(".pong"))
            calls.push_back(l);
    }
    // The three calls due at 0.2 s come first, in the order they were scheduled, then the two due
    // at 0.5 s. That a's Ping was scheduled before all others does not help it.
    EXPECT_EQ(calls, (Trace{"b.ping", "d.ping", "a.pong", "a.ping", "c.ping"}));
}

TEST_F(DelayedCalls, CallScheduledByACallWaitsAFrameWithoutHoldingBackOthers) {
    Probe& a = probe(make("a"), "a");
    Probe& c = probe(make("c"), "c");
    a.invoke("Chain", 1.0);
    // Chain's Pong with zero delay belongs at 1.0 s, ahead of this call, yet must wait a frame.
    // Draining must not stop at that entry. The clock reads 1.0 here, so the due check also has to
    // tolerate a tiny rounding difference.
    c.invoke("Ping", 1.0 + 1e-10);  // due in the same frame as Chain, just after it
    trace.clear();
    world->runFrame(1.0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a.chain"), 1);
    EXPECT_EQ(c.pings, 1) << "a call scheduled during the delayed phase held back one already due";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a.pong"), 0);
    frames(1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a.pong"), 1);
}

TEST_F(DelayedCalls, DestroyedComponentsCallsAreDropped) {
    SceneObject& o = make("o");
    Probe& p = probe(o, "p");
    Probe& q = probe(make("q"), "q");
    p.invoke("Ping", 0.1);
    q.invoke("Ping", 0.1);
    world->destroy(p);
    world->destroy(q.object());
    frames(30);
    // The components may be gone by now, so the trace is read instead of their pings.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.ping"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "q.ping"), 0);
}

// The object stays in the world until the frame ends, so the delayed phase still meets a live
// component. The mark set during the update is enough to drop the call.
TEST_F(DelayedCalls, CallOnAnObjectMarkedForDestructionIsDroppedInItsLastFrame) {
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", 0.5);
    frames(29);
    // In frame 30 the call comes due after the update that marks the object.
    Probe& killer = probe(make("killer"), "k");
    killer.on(Hook::Update, [&](Probe&) {
        if (world->clock().frameCount() == 30)
            world->destroy(p.object());
    });
    frames(1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.ping"), 0);
}

// Disabling or hiding stops neither call; cancelling or destroying does.
TEST_F(DelayedCalls, CallsOnDisabledComponentsAndInactiveObjectsStillFire) {
    Probe& disabled = probe(make("d"), "d");
    SceneObject& hidden = make("h");
    Probe& onHidden = probe(hidden, "h");
    disabled.invoke("Ping", 0.1);
    onHidden.invoke("Ping", 0.1);
    disabled.setEnabled(false);
    hidden.setActive(false);
    frames(10);
    EXPECT_EQ(disabled.pings, 1);
    EXPECT_EQ(onHidden.pings, 1);
}

TEST_F(DelayedCalls, UnknownOrArgumentTakingOperationSchedulesNothing) {
    LogCapture log;
    Probe& p = probe(make("o"), "p");
    p.invoke("Nope", 0.1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no operation \"Nope\""));
    EXPECT_FALSE(p.isInvoking(""));
    p.invoke("Take", 0.1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "takes an argument"));
    EXPECT_FALSE(p.isInvoking(""));
}

// NaN compares false with every time, so a call queued with it could neither come due nor be
// ordered among the others.
TEST_F(DelayedCalls, NotANumberDelayIsRefused) {
    LogCapture log;
    Probe& p = probe(make("o"), "p");
    p.invoke("Ping", std::nan(""));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Ping"));
    EXPECT_FALSE(p.isInvoking("Ping"));
}

TEST_F(DelayedCalls, UnregisteredComponentCannotInvoke) {
    LogCapture log;
    QuietProbe& q = make("o").addComponent<QuietProbe>();
    q.invoke("Ping", 0.1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no operation \"Ping\""));
    EXPECT_FALSE(q.isInvoking(""));
}

TEST_F(DelayedCalls, ThrowingCallIsLoggedAndOthersStillRun) {
    LogCapture log;
    // The parent makes the logged path \"Bus/Door\", showing that the message carries the whole
    // path and not just the object's name.
    SceneObject& bus = make("Bus");
    Probe& p = probe(make("Door", &bus), "p");
    // Same delay as Ping but scheduled first, so the throw happens before Ping has its turn.
    p.invoke("Fail", 0.1);
    p.invoke("Ping", 0.1);
    frames(10);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Probe on \"Bus/Door\" failed in Fail: ping failed"));
    EXPECT_EQ(p.pings, 1);
}

TEST_F(DelayedCalls, DelayedCallsRunAfterRoutinesAndBeforeLateUpdates) {
    Probe& p = probe(make("o"), "p");
    // Gets onStart out of the way, so that the trace below holds a plain frame.
    frames(1);
    p.invoke("Ping", 0);
    trace.clear();
    frames(1);
    EXPECT_EQ(trace, (Trace{"p.update", "p.ping", "p.late", "p.gui"}));
}

}  // namespace
}  // namespace cb::test
