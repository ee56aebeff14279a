// Component lifecycle: the order of create/enable/start/update/disable/destroy across a
// hierarchy, activation and destruction from inside callbacks, and failing callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"

namespace cb::test {
namespace {

using Lifecycle = CoreTest;

// Trace lines read "label.callback". The walk finishes one object's components, each created and
// then enabled before the next one is touched, before it goes down to the children, and a child's
// whole subtree comes before the next sibling. The label "a1" belongs to the component on object
// "a", while object "a1" carries "aa".
TEST_F(Lifecycle, ActivationCreatesThenEnablesComponentByComponentDepthFirst) {
    SceneObject& root = make("root", nullptr, false);
    probe(root, "r1");
    probe(root, "r2");
    SceneObject& a = make("a", &root);
    probe(a, "a1");
    SceneObject& a1 = make("a1", &a);
    probe(a1, "aa");
    SceneObject& b = make("b", &root);
    probe(b, "b1");
    // The children are made active, but the root above them is not, so adding components has
    // called nothing yet.
    EXPECT_TRUE(trace.empty());

    root.setActive(true);  // synchronous: everything has run when it returns
    EXPECT_EQ(trace, (Trace{"r1.create", "r1.enable", "r2.create", "r2.enable", "a1.create",
                            "a1.enable", "aa.create", "aa.enable", "b1.create", "b1.enable"}));
}

TEST_F(Lifecycle, CreateRunsOnceAcrossReactivations) {
    SceneObject& o = make("o");
    probe(o, "p");
    // The probe was added to an active object, so create and enable are already in the trace here.
    // Deactivating adds a disable, and the second activation adds an enable without another
    // create.
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(trace, (Trace{"p.create", "p.enable", "p.disable", "p.enable"}));
}

TEST_F(Lifecycle, ChildOfInactiveParentWaitsForTheParent) {
    SceneObject& parent = make("parent", nullptr, false);
    SceneObject& child = make("child", &parent, false);
    probe(child, "c");
    // This sets the child's own flag alone. Being active in the hierarchy also needs every
    // ancestor active, so no callback may run until the parent follows.
    child.setActive(true);
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(trace.empty());
    parent.setActive(true);
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_EQ(trace, (Trace{"c.create", "c.enable"}));
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheActiveSubtreeOnly) {
    SceneObject& parent = make("parent");
    probe(parent, "p");
    SceneObject& on = make("on", &parent);
    probe(on, "on");
    SceneObject& off = make("off", &parent, false);
    probe(off, "off");
    // Drops the create and enable lines of "p" and "on", so that the comparison below sees nothing
    // but the deactivation.
    trace.clear();
    parent.setActive(false);
    // "off" was never active, hence never created or enabled, and must not receive a disable. "on"
    // keeps its own flag, which is how a later activation of the parent could bring it back.
    EXPECT_EQ(trace, (Trace{"p.disable", "on.disable"}));
    EXPECT_TRUE(on.activeSelf());
    EXPECT_FALSE(on.activeInHierarchy());
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButNotEnabled) {
    SceneObject& o = make("o", nullptr, false);
    Probe& p = probe(o, "p");
    // The component has not been created yet, so clearing its flag records no disable. Activation
    // still creates it and withholds just the enable, while its neighbour "q" gets both.
    p.setEnabled(false);
    probe(o, "q");
    o.setActive(true);
    EXPECT_EQ(trace, (Trace{"p.create", "q.create", "q.enable"}));
    EXPECT_FALSE(p.isActiveAndEnabled());
    p.setEnabled(true);
    // Enabling on an active object calls onEnable before setEnabled returns. The count below shows
    // that the earlier create is not repeated.
    EXPECT_EQ(trace.back(), "p.enable");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.create"), 1);
}

TEST_F(Lifecycle, OnEnableDeactivatingALaterSiblingKeepsItFromEnabling) {
    SceneObject& root = make("root", nullptr, false);
    SceneObject& first = make("first", &root);
    SceneObject& second = make("second", &root);
    probe(second, "s");
    // The hook runs while the activation of root is still on its way to "second". The walk
    // therefore has to look at each child's state when it gets there; a list of objects fixed at
    // the start would still enable "s".
    probe(first, "f").on(Hook::Enable, [&](Probe&) { second.setActive(false); });
    root.setActive(true);
    EXPECT_EQ(trace, (Trace{"f.create", "f.enable"}));
    EXPECT_FALSE(second.activeInHierarchy());
    second.setActive(true);
    // "s" was skipped entirely the first time, create included, so this later activation is its
    // first and runs both callbacks.
    EXPECT_EQ(trace, (Trace{"f.create", "f.enable", "s.create", "s.enable"}));
}

TEST_F(Lifecycle, OnEnableActivatingAnInactiveChildRunsItInsideTheCallback) {
    SceneObject& root = make("root", nullptr, false);
    SceneObject& child = make("child", &root, false);
    probe(child, "c");
    // The nested setActive completes before r1's onEnable returns, which places c's two lines
    // between r1.enable and r2.create. When the outer walk later comes to the child, it must not
    // create or enable it a second time.
    probe(root, "r1").on(Hook::Enable, [&](Probe&) { child.setActive(true); });
    probe(root, "r2");
    root.setActive(true);
    EXPECT_EQ(trace,
              (Trace{"r1.create", "r1.enable", "c.create", "c.enable", "r2.create", "r2.enable"}));
}

TEST_F(Lifecycle, OnDisableReactivatingItsObjectIsHarmless) {
    SceneObject& o = make("o");
    // The object is switched back on while its own deactivation is still running. The final state
    // must be the one set last, with the flag and the hierarchy state agreeing and the disable
    // matched by a new enable.
    probe(o, "p").on(Hook::Disable, [&](Probe&) { o.setActive(true); });
    o.setActive(false);
    frames(1);
    EXPECT_TRUE(o.activeSelf());
    EXPECT_TRUE(o.activeInHierarchy());
    // lifecycle() leaves out the per-frame lines that the full trace also holds after a frame.
    // Start comes once, after the second enable, because no frame had run before the object was
    // toggled.
    EXPECT_EQ(lifecycle(), (Trace{"p.create", "p.enable", "p.disable", "p.enable", "p.start"}));
}

TEST_F(Lifecycle, OnCreateDisablingItselfSkipsEnable) {
    SceneObject& o = make("o", nullptr, false);
    // Whether to enable is decided after onCreate returns, so the cleared flag takes effect at
    // once. No disable is recorded, since the component was never enabled, and two frames bring
    // neither a start nor an update.
    probe(o, "p").on(Hook::Create, [](Probe& p) { p.setEnabled(false); });
    o.setActive(true);
    frames(2);
    EXPECT_EQ(trace, (Trace{"p.create"}));
}

TEST_F(Lifecycle, StartRunsBeforeTheFirstUpdateInTheNextFrame) {
    SceneObject& o = make("o");
    probe(o, "p");
    EXPECT_EQ(trace, (Trace{"p.create", "p.enable"}));
    frames(1);
    // One frame calls start, update, late update and gui, in that order. Create and enable came
    // earlier, when the probe was added.
    EXPECT_EQ(trace, (Trace{"p.create", "p.enable", "p.start", "p.update", "p.late", "p.gui"}));
}

TEST_F(Lifecycle, ComponentAddedDuringAnUpdateStartsAndUpdatesNextFrame) {
    SceneObject& o = make("o");
    SceneObject& other = make("other");
    bool added = false;
    probe(o, "host").on(Hook::Update, [&](Probe&) {
        // The hook runs in both frames of this test; without the flag the second one would add
        // another "late" component and double the lines.
        if (added)
            return;
        added = true;
        // Adding to an active object creates and enables at once, even in the middle of the update
        // phase. The start phase of this frame is already over, so start and the per-frame
        // callbacks wait for the next frame.
        probe(other, "late");
    });
    frames(1);
    EXPECT_EQ(linesOf("late"), (Trace{"late.create", "late.enable"}))
        << "a component that has not started gets no per-frame callback";
    trace.clear();
    frames(1);
    EXPECT_EQ(linesOf("late"), (Trace{"late.start", "late.update", "late.late", "late.gui"}));
}

TEST_F(Lifecycle, ComponentEnabledInOnStartOfAnotherStartsInTheSameFrame) {
    SceneObject& o = make("o");
    SceneObject& other = make("other", nullptr, false);
    probe(other, "b");
    // The start phase has to pick up components that become enabled while it runs. "b" is created
    // and enabled inside a's onStart, then started after it in the same phase, in time for this
    // frame's update.
    probe(o, "a").on(Hook::Start, [&](Probe&) { other.setActive(true); });
    frames(1);
    EXPECT_EQ(lifecycle(),
              (Trace{"a.create", "a.enable", "a.start", "b.create", "b.enable", "b.start"}));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "b.update"), 1);
}

TEST_F(Lifecycle, StartRunsOnceEvenWhenDisabledBeforeIt) {
    SceneObject& o = make("o");
    Probe& p = probe(o, "p");
    p.setEnabled(false);
    frames(1);
    // The frame ran while the component was disabled, so its start is still owed and not lost. It
    // comes in the first frame after the component is enabled again.
    EXPECT_EQ(trace, (Trace{"p.create", "p.enable", "p.disable"}));
    p.setEnabled(true);
    frames(2);
    p.setEnabled(false);
    p.setEnabled(true);
    frames(1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.start"), 1);
    // Two updates come from frames(2) and one from the last frame, which makes 3. The disable and
    // enable between them changes neither that number nor the single start.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "p.update"), 3);
}

TEST_F(Lifecycle, DisabledComponentGetsNoUpdate) {
    SceneObject& o = make("o");
    Probe& p = probe(o, "p");
    frames(1);
    p.setEnabled(false);
    trace.clear();
    frames(2);
    EXPECT_TRUE(trace.empty());
    p.setEnabled(true);
    frames(1);
    // The component started in the first frame, so enabling it again leads straight to update with
    // no second start.
    EXPECT_EQ(trace, (Trace{"p.enable", "p.update", "p.late", "p.gui"}));
}

TEST_F(Lifecycle, ComponentDisabledByAnEarlierOneMissesThatFramesUpdate) {
    SceneObject& o = make("o");
    // The hook on "a" needs "b", which is added afterwards so that "a" updates first. The pointer
    // is captured by reference and filled in before any frame runs the hook.
    Probe* second = nullptr;
    probe(o, "a").on(Hook::Update, [&](Probe&) { second->setEnabled(false); });
    second = &probe(o, "b");
    frames(1);
    // "b" was enabled when the update phase began, so its state must be checked again just before
    // its turn. It still gets its one disable, from inside a's update.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "b.update"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "b.disable"), 1);
}

// --- destruction ---

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    SceneObject& o = make("o");
    SceneObject& child = make("child", &o);
    probe(o, "p");
    probe(child, "c");
    // Takes "p" and "c" past their start, so that the sequence expected below begins with an
    // update.
    frames(1);
    const Ref<SceneObject> ref(&o);
    const Ref<SceneObject> childRef(&child);
    bool stillThereAfterUpdate = false;
    // Late update follows the update in which the killer calls destroy, so this samples the
    // reference after the call but within the same frame.
    probe(make("watcher"), "w").on(Hook::LateUpdate, [&](Probe&) {
        stillThereAfterUpdate = static_cast<bool>(ref);
    });
    probe(make("killer"), "k").on(Hook::Update, [&](Probe&) {
        // A Ref turns empty once its object is gone, and dereferencing an empty one throws, hence
        // the test before use.
        if (ref)
            world->destroy(*ref);
    });
    trace.clear();
    frames(1);  // starts watcher and killer; the killer strikes in its update
    EXPECT_TRUE(stillThereAfterUpdate);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(world->findPath("o"), nullptr);
    // A marked object goes on through update, late update and gui of the current frame. Then the
    // whole subtree is disabled, parent before child, before the first onDestroy runs, so no
    // component sees a destroy while another in the subtree is still enabled.
    const Trace expected{"p.update", "c.update",  "p.late",    "c.late",    "p.gui",
                         "c.gui",    "p.disable", "c.disable", "p.destroy", "c.destroy"};
    // The trace also holds lines of the watcher and the killer, which are filtered out to leave
    // the order within the doomed subtree.
    Trace mine;
    for (const auto& l : trace) {
        if (l.starts_with("p.") || l.starts_with("c."))
            mine.push_back(l);
    }
    EXPECT_EQ(mine, expected);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesItsObject) {
    SceneObject& o = make("o");
    Probe& a = probe(o, "a");
    probe(o, "b");
    // No frame has run yet. Marking hides the component from lookups straight away, but the memory
    // stays valid until the end of the frame, which is why isDestroyed() can be asked on the next
    // line.
    world->destroy(a);
    EXPECT_TRUE(a.isDestroyed());
    EXPECT_EQ(o.getComponent<Probe>()->label, "b")
        << "a component marked for destruction is not found";
    frames(1);
    EXPECT_EQ(o.components().size(), 1u);
    EXPECT_EQ(linesOf("a"), (Trace{"a.create", "a.enable", "a.start", "a.update", "a.late", "a.gui",
                                   "a.disable", "a.destroy"}))
        << "marked for destruction, it still runs to the end of the frame";
}

TEST_F(Lifecycle, OnDestroyOnlyForComponentsThatWereCreated) {
    SceneObject& sleeping = make("sleeping", nullptr, false);
    probe(sleeping, "never");
    SceneObject& awake = make("awake");
    probe(awake, "once");
    // Both objects are marked before the first frame. The sleeping one was never created and so
    // gets no onDestroy, while the awake one still starts and goes through a full frame first.
    world->destroy(sleeping);
    world->destroy(awake);
    frames(1);
    EXPECT_TRUE(linesOf("never").empty());
    EXPECT_EQ(linesOf("once"), (Trace{"once.create", "once.enable", "once.start", "once.update",
                                      "once.late", "once.gui", "once.disable", "once.destroy"}));
}

TEST_F(Lifecycle, OnDestroyRunsForACreatedComponentThatIsDisabled) {
    SceneObject& o = make("o");
    Probe& p = probe(o, "p");
    p.setEnabled(false);
    world->destroy(o);
    frames(1);
    // The disable comes from setEnabled and is not repeated on destruction. What onDestroy depends
    // on is that the component was created, not that it is enabled. It never started, because it
    // was disabled when the frame ran.
    EXPECT_EQ(trace, (Trace{"p.create", "p.enable", "p.disable", "p.destroy"}));
}

TEST_F(Lifecycle, DestroyInsideCallbacksIsSafe) {
    SceneObject& a = make("a");
    SceneObject& b = make("b");
    probe(b, "b");
    // a destroys itself and b in its update, and b destroys a again in its onDestroy.
    probe(a, "a").on(Hook::Update, [&](Probe& self) {
        // Destruction is deferred, so the callback can go on and mark "b" after marking the object
        // it belongs to.
        world->destroy(self.object());
        world->destroy(b);
    });
    const Ref<SceneObject> aRef(&a);
    b.getComponent<Probe>()->on(Hook::Destroy, [&](Probe&) {
        // Whether "a" still exists here depends on the order in which the two objects are
        // destroyed. The reference covers both cases: it skips an object that is gone, and marks
        // one a second time that is not, which must not add another onDestroy.
        if (aRef)
            world->destroy(*aRef);
    });
    frames(1);
    EXPECT_EQ(world->findPath("a"), nullptr);
    EXPECT_EQ(world->findPath("b"), nullptr);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a.destroy"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "b.destroy"), 1);
}

TEST_F(Lifecycle, OnDestroyMayDestroyMoreThatGoesTheSameFrame) {
    SceneObject& a = make("a");
    SceneObject& b = make("b");
    probe(b, "b");
    // This destroy is called while the end-of-frame destruction is already running. That step has
    // to go on until nothing marked remains, because the check below allows "b" no further frame.
    probe(a, "a").on(Hook::Destroy, [&](Probe&) { world->destroy(b); });
    const Ref<SceneObject> bRef(&b);
    world->destroy(a);
    frames(1);
    EXPECT_FALSE(bRef);
}

TEST_F(Lifecycle, DestroyImmediateFromAnotherObjectsCallback) {
    SceneObject& victim = make("victim");
    SceneObject& child = make("child", &victim);
    probe(child, "c");
    const Ref<SceneObject> ref(&victim);
    probe(make("killer"), "k").on(Hook::Update, [&](Probe&) {
        // The second frame runs this hook again after the victim has gone; the test on the
        // reference then skips the call.
        if (ref)
            world->destroyImmediate(*ref);
    });
    frames(2);
    EXPECT_FALSE(ref);
    // "c" had its update before the killer acted, then was disabled and destroyed on the spot.
    // There is no late update or gui line, unlike with the deferred destroy.
    EXPECT_EQ(linesOf("c"),
              (Trace{"c.create", "c.enable", "c.start", "c.update", "c.disable", "c.destroy"}))
        << "the killer comes after the child in the update order";
}

TEST_F(Lifecycle, DestroyImmediateOfItsOwnObjectInsideOnEnableStopsTheActivation) {
    SceneObject& root = make("root", nullptr, false);
    // The reference is what remains usable after the activation below, since root itself is freed
    // inside setActive.
    const Ref<SceneObject> ref(&root);
    probe(root, "a").on(Hook::Enable, [&](Probe&) { world->destroyImmediate(*ref); });
    probe(root, "b");
    probe(make("child", &root), "c");
    root.setActive(true);
    EXPECT_FALSE(ref);
    // "a" gets its disable and destroy although its own onEnable is still on the call stack. The
    // walk must notice that the object is gone and stop there: "b" and "c" are never created, so
    // they have no lines at all.
    EXPECT_EQ(trace, (Trace{"a.create", "a.enable", "a.disable", "a.destroy"}));
}

TEST_F(Lifecycle, StaleRefReadsEmptyAndThrowsOnUse) {
    SceneObject& o = make("o");
    Ref<Probe> p(&probe(o, "p"));
    Ref<SceneObject> obj(&o);
    EXPECT_TRUE(p);
    EXPECT_EQ(p->label, "p");
    world->destroy(o);
    frames(1);
    EXPECT_FALSE(p);
    EXPECT_FALSE(obj);
    EXPECT_EQ(p.get(), nullptr);
    EXPECT_THROW((void)p->label, NullReference);
    EXPECT_THROW((void)*obj, NullReference);
    // A reference to a destroyed component compares equal to one that was never set, so code can
    // treat both as null.
    EXPECT_TRUE(p == Ref<Probe>());
    // A new object in the freed slot does not revive the old reference.
    SceneObject& fresh = make("fresh");
    EXPECT_FALSE(obj);
    EXPECT_NE(obj.get(), &fresh);
}

TEST_F(Lifecycle, NullReferenceInACallbackIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    Ref<SceneObject> nothing;
    // Using the empty reference throws NullReference inside the callback. It is caught around that
    // one callback, so the update loop goes on to the object made next.
    probe(make("o"), "p").on(Hook::Update, [&](Probe&) { nothing->setActive(false); });
    probe(make("after"), "after");
    frames(1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "failed in onUpdate"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "after.update"), 1);
}

// --- failing callbacks ---

class Faulty : public Component {
  public:
    int updates = 0;
    void onUpdate() override {
        // Counted before the throw, so that calls which fail are counted too.
        ++updates;
        throw std::runtime_error("wheel fell off");
    }
};
CB_REGISTER_COMPONENT(Faulty, b) {}

TEST_F(Lifecycle, ThrowingUpdateIsLoggedWithTypeAndPathAndOthersStillUpdate) {
    LogCapture log;
    SceneObject& bus = make("Bus");
    SceneObject& wheel = make("Wheel", &bus);
    Faulty& f = wheel.addComponent<Faulty>();
    probe(make("before"), "before");
    probe(make("after"), "after");
    frames(2);
    // A component whose update throws is not switched off; it is called again in the second frame.
    EXPECT_EQ(f.updates, 2);
    // The message names the type, the path from the topmost object down, the callback and the
    // exception's text.
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "Faulty on \"Bus/Wheel\" failed in onUpdate: wheel fell off"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "before.update"), 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "after.update"), 2);
}

class UnregisteredFaulty : public Component {
  public:
    // An int is not a std::exception and has no what(), so the report can rely on nothing but the
    // type, the path and the callback. The type has no registration either, yet its class name
    // must still appear.
    void onLateUpdate() override { throw 42; }
};

TEST_F(Lifecycle, UnregisteredTypeAndNonStandardExceptionAreStillReported) {
    LogCapture log;
    make("x").addComponent<UnregisteredFaulty>();
    frames(1);
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "UnregisteredFaulty on \"x\" failed in onLateUpdate"));
}

TEST_F(Lifecycle, ThrowingLifecycleCallbacksEndOnlyThemselves) {
    LogCapture log;
    SceneObject& o = make("o", nullptr, false);
    Probe& p = probe(o, "p");
    // Every lifecycle callback throws here. A failure must not hold back the next stage: a
    // component whose onCreate threw is still enabled, started, disabled and destroyed.
    p.on(Hook::Create, [](Probe&) { throw std::runtime_error("c"); })
        .on(Hook::Enable, [](Probe&) { throw std::runtime_error("e"); })
        .on(Hook::Start, [](Probe&) { throw std::runtime_error("s"); })
        .on(Hook::Disable, [](Probe&) { throw std::runtime_error("d"); })
        .on(Hook::Destroy, [](Probe&) { throw std::runtime_error("x"); });
    o.setActive(true);
    frames(1);
    world->destroy(o);
    frames(1);
    // The lines are present although each hook threw, so the probe writes its line before it runs
    // the hook.
    EXPECT_EQ(lifecycle(), (Trace{"p.create", "p.enable", "p.start", "p.disable", "p.destroy"}));
    for (const char* what :
         {"onCreate: c", "onEnable: e", "onStart: s", "onDisable: d", "onDestroy: x"}) {
        EXPECT_TRUE(log.contains(LogLevel::Error, what)) << what;
    }
}

TEST_F(Lifecycle, QuietComponentsAreNeverScheduledPerFrame) {
    SceneObject& o = make("o");
    o.addComponent<QuietProbe>();
    frames(3);
    // The full trace is compared, not lifecycle(), so a per-frame line from any of the three
    // frames would fail the test.
    EXPECT_EQ(trace, (Trace{"q.create", "q.enable", "q.start"}));
}

TEST_F(Lifecycle, FindComponentsOnChildrenAndParents) {
    SceneObject& root = make("root");
    SceneObject& a = make("a", &root);
    SceneObject& hidden = make("hidden", &root, false);
    // The probes are added in the order h, a, r, the reverse of what the searches below return, so
    // a result that merely followed the order of adding would show up.
    probe(hidden, "h");
    probe(a, "a");
    probe(root, "r");
    // Both searches begin with the object itself: root finds its own "r" before a's probe, and "a"
    // finds its own before the parent's.
    EXPECT_EQ(root.getComponentInChildren<Probe>()->label, "r");
    EXPECT_EQ(a.getComponentInParent<Probe>()->label, "a");
    // The object is inactive, so the search passes true to include inactive objects.
    EXPECT_EQ(hidden.getComponentInParent<Probe>(true)->label, "h");
    std::vector<Probe*> all;
    root.getComponentsInChildren(all);
    // "r" and "a" are found, and the inactive "h" is left out. With true it joins them as the
    // third, after the active sibling that precedes it under root.
    ASSERT_EQ(all.size(), 2u);
    all.clear();
    root.getComponentsInChildren(all, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]->label, "h");
    EXPECT_EQ(world->findObjectOfType<Probe>()->label, "r");
    EXPECT_EQ(world->findObjectOfType<QuietProbe>(), nullptr);
    std::vector<Probe*> found;
    world->findObjectsOfType(found, true);
    EXPECT_EQ(found.size(), 3u);
}

}  // namespace
}  // namespace cb::test
