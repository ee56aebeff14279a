// Scenes: objects that survive loads, unloading with callbacks, and world teardown.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"

namespace cb::test {
namespace {

using Scenes = CoreTest;

// keepAcrossLoads moves the keeper's whole subtree to the persistent scene, so the child changes
// scene without being named. The trace is cleared before the unload, so it holds just what the
// unload itself ran: Local's disable, then its destroy, and nothing from the keeper.
TEST_F(Scenes, KeptObjectsSurviveUnloadingTheirScene) {
    SceneObject& keeper = make("Keeper");
    SceneObject& child = make("Child", &keeper);
    probe(keeper, "k");
    probe(make("Local"), "l");
    world->keepAcrossLoads(keeper);
    EXPECT_EQ(keeper.scene(), World::kPersistentScene);
    EXPECT_EQ(child.scene(), World::kPersistentScene);
    trace.clear();
    world->unloadScene(sceneHandle);
    EXPECT_EQ(trace, (Trace{"l.disable", "l.destroy"}));
    EXPECT_EQ(world->findPath("Keeper/Child"), &child);
    EXPECT_EQ(world->scene(sceneHandle), nullptr);
    // The unloaded scene was the active one, so the persistent scene takes over as active.
    EXPECT_EQ(world->activeScene(), World::kPersistentScene);
    EXPECT_EQ(world->loadedScenes(), (std::vector<int>{World::kPersistentScene}));
}

TEST_F(Scenes, KeepingAChildKeepsItsRoot) {
    LogCapture log;
    SceneObject& root = make("Root");
    SceneObject& child = make("Child", &root);
    // The child is not cut loose: its root moves with it, the parent link stays, and a warning
    // tells the caller.
    world->keepAcrossLoads(child);
    EXPECT_EQ(root.scene(), World::kPersistentScene);
    EXPECT_EQ(child.parent(), &root);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "root"));
}

TEST_F(Scenes, UnloadRunsDisableAndDestroyForEveryObject) {
    SceneObject& a = make("a");
    probe(make("a1", &a), "a1");
    probe(a, "a");
    SceneObject& b = make("b", nullptr, false);
    // Created inactive and never activated, so its probe has had no callbacks and the unload owes
    // it neither disable nor destroy.
    probe(b, "sleeping");
    Probe& c = probe(make("c"), "c");
    // This disable runs before the trace is cleared, so the unload adds only c.destroy.
    c.setEnabled(false);
    Ref<SceneObject> ref(&a);
    trace.clear();
    world->unloadScene(sceneHandle);
    EXPECT_FALSE(ref);
    // Sorted because the test fixes which callbacks run, not their order across objects.
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(trace, (Trace{"a.destroy", "a.disable", "a1.destroy", "a1.disable", "c.destroy"}));
}

TEST_F(Scenes, CallbacksDuringUnloadMayTouchOtherObjectsOfTheScene) {
    SceneObject& a = make("a");
    SceneObject& b = make("b");
    SceneObject& c = make("c");
    probe(c, "c");
    // The unload is walking the scene while this hook removes one object from it and adds another.
    // Neither may make a callback run twice or be missed, and the late object must go with the
    // scene.
    probe(b, "b").on(Hook::Destroy, [&](Probe&) {
        world->destroyImmediate(a);
        world->createObject("late");  // made in the scene being unloaded
    });
    probe(a, "a");
    world->unloadScene(sceneHandle);
    EXPECT_EQ(world->scene(sceneHandle), nullptr);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "a.destroy"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "c.destroy"), 1);
    EXPECT_EQ(world->findPath("late"), nullptr);
}

TEST_F(Scenes, ObjectsGoToTheRequestedOrActiveScene) {
    LogCapture log;
    const int other = world->createScene("other", 2);
    EXPECT_EQ(world->scene(other)->name, "other");
    EXPECT_EQ(world->scene(other)->buildIndex, 2);
    EXPECT_EQ(world->createObject("x", nullptr, true, other).scene(), other);
    EXPECT_EQ(world->createObject("y").scene(), sceneHandle);
    // An unknown scene handle is logged as an error and the object still gets made, in the active
    // scene.
    EXPECT_EQ(world->createObject("z", nullptr, true, 999).scene(), sceneHandle);
    EXPECT_TRUE(log.contains(LogLevel::Error, "no loaded scene 999"));
    EXPECT_EQ(world->loadedScenes(),
              (std::vector<int>{World::kPersistentScene, sceneHandle, other}));
    world->setActiveScene(12345);
    EXPECT_EQ(world->activeScene(), sceneHandle);
    EXPECT_TRUE(log.contains(LogLevel::Error, "12345"));
}

TEST_F(Scenes, ThePersistentSceneCannotBeUnloaded) {
    SceneObject& kept = make("kept");
    world->keepAcrossLoads(kept);
    world->unloadScene(World::kPersistentScene);
    EXPECT_EQ(world->findPath("kept"), &kept);
}

TEST_F(Scenes, WorldTeardownRunsEveryCallbackOnce) {
    SceneObject& kept = make("kept");
    probe(kept, "k");
    world->keepAcrossLoads(kept);
    probe(make("local"), "l");
    SceneObject& hidden = make("hidden");
    probe(hidden, "h");
    hidden.setActive(false);
    Probe& invoker = probe(make("invoker"), "i");
    invoker.invoke("Ping", 10);
    // This routine has no end, so it is still waiting at teardown, as is the ten second invoke
    // above.
    auto forever = [](Probe&) -> Routine {
        for (;;)
            co_await waitFrame();
    };
    invoker.startRoutine(forever(invoker));
    // A callback during teardown that reaches for other objects and makes new ones.
    invoker.on(Hook::Destroy, [](Probe& self) {
        self.world().createObject("orphan");
        self.invoke("Ping", 1);
    });
    frames(2);
    trace.clear();
    // Resetting here, not in the fixture, leaves the trace readable afterwards. The hidden object
    // was active once, so it still gets its destroy; its disable ran before the clear.
    world.reset();
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(trace, (Trace{"h.destroy", "i.destroy", "i.disable", "k.destroy", "k.disable",
                            "l.destroy", "l.disable"}));
}

TEST_F(Scenes, ObjectTableHoldsNothingAfterTeardown) {
    // The fixture's own world may hold live entries, so the count is compared with a baseline. Two
    // objects and two components make the four.
    const size_t before = ObjectTable::liveCount();
    {
        World w;
        w.setActiveScene(w.createScene("s", 1));
        SceneObject& o = w.createObject("o");
        o.addComponent<Probe>();
        w.createObject("child", &o).addComponent<QuietProbe>();
        EXPECT_EQ(ObjectTable::liveCount(), before + 4);
        w.runFrame(1.0 / 60);
    }
    EXPECT_EQ(ObjectTable::liveCount(), before);
}

}  // namespace
}  // namespace cb::test
