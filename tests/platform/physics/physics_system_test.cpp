// Trigger volumes on scene objects: contact callbacks on both objects, switching volumes
// off inside and outside callbacks, static volumes moved by code, the game clock's fixed
// steps, and the fields that scene data sets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/trigger_volume.h"

namespace cb {
namespace {

using Lines = std::vector<std::string>;

// Notes "<label> <phase> <other object>" for each trigger callback; `onEvent` may act.
class Recorder : public Component {
  public:
    Lines* trace = nullptr;
    std::string label;
    std::function<void(std::string_view phase, TriggerVolume& other)> onEvent;

    void onTriggerEnter(TriggerVolume& other) override { note("enter", other); }
    void onTriggerStay(TriggerVolume& other) override { note("stay", other); }
    void onTriggerLeave(TriggerVolume& other) override { note("leave", other); }

  private:
    void note(std::string_view phase, TriggerVolume& other) {
        trace->push_back(cat(label, " ", phase, " ", other.object().name()));
        if (onEvent)
            onEvent(phase, other);
    }
};

struct TestWorld {
    World world;
    PhysicsSystem physics{world};
    Lines trace;

    TestWorld() { world.setActiveScene(world.createScene("test", 1)); }

    // An object at `at` with a sphere of radius 1 (or a box of size 2) and a recorder.
    SceneObject& volume(const std::string& name, Vec3 at, bool moving,
                        TriggerShape shape = TriggerShape::Sphere, SceneObject* parent = nullptr) {
        SceneObject& o = world.createObject(name, parent);
        o.transform().setPosition(at);
        TriggerVolume& v = o.addComponent<TriggerVolume>();
        // Set after enabling on purpose: the first step reads them.
        v.shape = shape;
        v.radius = 1;
        v.size = {2, 2, 2};
        v.moving = moving;
        if (moving) {  // `moving` is read on enable
            v.setEnabled(false);
            v.setEnabled(true);
        }
        recorder(o, name);
        return o;
    }

    Recorder& recorder(SceneObject& o, const std::string& label) {
        Recorder& r = o.addComponent<Recorder>();
        r.trace = &trace;
        r.label = label;
        return r;
    }

    // One frame of exactly one fixed step; returns what the callbacks noted.
    Lines step() {
        trace.clear();
        world.runFrame(Clock::kFixedStep);
        return trace;
    }
};

TEST(TriggerVolumes, EnterStayLeaveReachBothObjects) {
    TestWorld w;
    SceneObject& zone = w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
    zone.setTag("Parking");
    zone.getComponent<TriggerVolume>()->size = {4, 2, 4};
    SceneObject& bus = w.volume("Bus", {-5, 0, 0}, true);
    std::string seenTag;
    bus.getComponent<Recorder>()->onEvent = [&](std::string_view, TriggerVolume& other) {
        seenTag = other.object().tag();
    };

    const struct {
        float x;
        Lines events;
    } steps[] = {
        {-5, {}},
        // Touching counts; a pair stays from the step it enters on.
        {-3, {"Zone enter Bus", "Bus enter Zone", "Zone stay Bus", "Bus stay Zone"}},
        {0, {"Zone stay Bus", "Bus stay Zone"}},
        {3, {"Zone stay Bus", "Bus stay Zone"}},
        {3.5f, {"Zone leave Bus", "Bus leave Zone"}},
        {6, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        bus.transform().setPosition({s.x, 0, 0});
        EXPECT_EQ(w.step(), s.events);
    }
    EXPECT_EQ(seenTag, "Parking");
}

// Notes only entering and leaving; it does not handle Stay.
class Passage : public Component {
  public:
    Lines* trace = nullptr;
    std::string label;
    void onTriggerEnter(TriggerVolume& other) override { note("enter", other); }
    void onTriggerLeave(TriggerVolume& other) override { note("leave", other); }

  private:
    void note(const char* phase, TriggerVolume& other) {
        trace->push_back(cat(label, " ", phase, " ", other.object().name()));
    }
};

TEST(TriggerVolumes, EachPhaseGoesOnlyToComponentsThatHandleIt) {
    TestWorld w;
    SceneObject& zone = w.world.createObject("Zone", nullptr, false);
    zone.addComponent<TriggerVolume>().size = {2, 2, 2};
    Passage& gate = zone.addComponent<Passage>();
    gate.trace = &w.trace;
    gate.label = "Gate";
    zone.setActive(true);
    SceneObject& bus = w.world.createObject("Bus", nullptr, false);
    bus.addComponent<TriggerVolume>().moving = true;
    bus.setActive(true);
    // Nobody stays: no Stay at all, and the gate hears its two phases.
    EXPECT_EQ(w.step(), (Lines{"Gate enter Bus"}));
    EXPECT_EQ(w.step(), Lines{});
    // A component that stays, added to the bus after its volume, hears Stay from now on;
    // the gate still hears none.
    w.recorder(bus, "Bus");
    EXPECT_EQ(w.step(), (Lines{"Bus stay Zone"}));
    bus.transform().setPosition({10, 0, 0});
    EXPECT_EQ(w.step(), (Lines{"Gate leave Bus", "Bus leave Zone"}));
}

TEST(TriggerVolumes, SwitchingAVolumeOffDropsItsContactsWithoutLeave) {
    const struct {
        const char* name;
        std::function<void(SceneObject&bus, TestWorld&w)> off, on;
    } cases[] = {
        {"deactivate the object", [](SceneObject& b, TestWorld&) { b.setActive(false); },
         [](SceneObject& b, TestWorld&) { b.setActive(true); }},
        {"deactivate the parent", [](SceneObject& b, TestWorld&) { b.parent()->setActive(false); },
         [](SceneObject& b, TestWorld&) { b.parent()->setActive(true); }},
        {"disable the volume",
         [](SceneObject& b, TestWorld&) { b.getComponent<TriggerVolume>()->setEnabled(false); },
         [](SceneObject& b, TestWorld&) { b.getComponent<TriggerVolume>()->setEnabled(true); }},
        {"destroy the object",
         [](SceneObject& b, TestWorld& w) {
             w.world.destroy(b);
             w.world.runFrame(0);  // a frame without a fixed step, ending in the destruction
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
        SceneObject& holder = w.world.createObject("Holder");
        SceneObject& bus = w.volume("Bus", {0, 0, 0}, true, TriggerShape::Sphere, &holder);
        ASSERT_EQ(w.step(),
                  (Lines{"Zone enter Bus", "Bus enter Zone", "Zone stay Bus", "Bus stay Zone"}));

        c.off(bus, w);
        EXPECT_EQ(w.step(), Lines{});
        EXPECT_EQ(w.step(), Lines{});
        EXPECT_EQ(w.physics.space().contactCount(), 0u);
        if (!c.on)
            continue;
        c.on(bus, w);
        // A fresh contact: Enter again, then its Stay.
        EXPECT_EQ(w.step(),
                  (Lines{"Zone enter Bus", "Bus enter Zone", "Zone stay Bus", "Bus stay Zone"}));
    }
}

TEST(TriggerVolumes, DeactivatingInsideACallbackStopsTheRestOfTheStep) {
    TestWorld w;
    SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
    w.volume("A", {1, 0, 0}, false, TriggerShape::Box);
    w.volume("B", {-1, 0, 0}, false, TriggerShape::Box);
    bus.getComponent<Recorder>()->onEvent = [&](std::string_view phase, TriggerVolume&) {
        if (phase == "enter")
            bus.setActive(false);
    };
    // The bus joined first, so its side of (Bus, A) comes first; A's side and the
    // contact with B are not heard of.
    EXPECT_EQ(w.step(), (Lines{"Bus enter A"}));
    EXPECT_EQ(w.step(), Lines{});

    bus.getComponent<Recorder>()->onEvent = nullptr;
    bus.setActive(true);  // it rejoins after the zones, so their sides come first now
    const Lines stays = {"A stay Bus", "Bus stay A", "B stay Bus", "Bus stay B"};
    Lines first = {"A enter Bus", "Bus enter A", "B enter Bus", "Bus enter B"};
    first.insert(first.end(), stays.begin(), stays.end());
    EXPECT_EQ(w.step(), first);
    EXPECT_EQ(w.step(), stays);
}

TEST(TriggerVolumes, AnObjectDestroyedByACallbackIsNotHeardOfAgain) {
    // With one component on the zone to hear it, and with two.
    for (const bool two : {false, true}) {
        SCOPED_TRACE(two);
        TestWorld w;
        SceneObject& zone = w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
        if (two)
            w.recorder(zone, "Zone2");
        w.volume("Bus", {0, 0, 0}, true);
        zone.getComponent<Recorder>()->onEvent = [&](std::string_view, TriggerVolume& other) {
            w.world.destroyImmediate(other.object());
        };
        EXPECT_EQ(w.step(), (Lines{"Zone enter Bus"}));
        EXPECT_EQ(w.step(), Lines{});
    }
}

TEST(TriggerVolumes, AComponentDisabledByAnEarlierCallbackHearsNothingMore) {
    TestWorld w;
    SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
    Recorder& second = w.recorder(bus, "Bus2");
    w.volume("A", {1, 0, 0}, false, TriggerShape::Box);
    w.volume("B", {-1, 0, 0}, false, TriggerShape::Box);
    bus.getComponent<Recorder>()->onEvent = [&](std::string_view, TriggerVolume&) {
        second.setEnabled(false);
    };
    EXPECT_EQ(w.step(), (Lines{"Bus enter A", "A enter Bus", "Bus enter B", "B enter Bus",
                               "Bus stay A", "A stay Bus", "Bus stay B", "B stay Bus"}));
    EXPECT_EQ(w.step(), (Lines{"Bus stay A", "A stay Bus", "Bus stay B", "B stay Bus"}));
}

// A callback that switches off a volume other than the two it hears about: that
// volume's later events of the step are not heard of, by its own components either.
TEST(TriggerVolumes, AVolumeSwitchedOffByACallbackHearsNothingMoreOfTheStep) {
    const struct {
        const char* name;
        std::function<void(SceneObject& b, TestWorld& w)> off;
        Lines next;  // the step after
    } cases[] = {
        {"its volume disabled",
         [](SceneObject& b, TestWorld&) { b.getComponent<TriggerVolume>()->setEnabled(false); },
         {"Bus stay A", "A stay Bus"}},
        {"its object deactivated", [](SceneObject& b, TestWorld&) { b.setActive(false); },
         {"Bus stay A", "A stay Bus"}},
        {"its object destroyed at once",
         [](SceneObject& b, TestWorld& w) { w.world.destroyImmediate(b); },
         {"Bus stay A", "A stay Bus"}},
        // It rejoins at once, as a new volume: a fresh Enter at the next step.
        {"its volume disabled and enabled again",
         [](SceneObject& b, TestWorld&) {
             TriggerVolume& v = *b.getComponent<TriggerVolume>();
             v.setEnabled(false);
             v.setEnabled(true);
         },
         {"Bus enter B", "B enter Bus", "Bus stay A", "A stay Bus", "Bus stay B", "B stay Bus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
        w.volume("A", {1, 0, 0}, false, TriggerShape::Box);
        SceneObject& b = w.volume("B", {-1, 0, 0}, false, TriggerShape::Box);
        bool done = false;
        bus.getComponent<Recorder>()->onEvent = [&](std::string_view, TriggerVolume&) {
            if (!std::exchange(done, true))
                c.off(b, w);
        };
        EXPECT_EQ(w.step(), (Lines{"Bus enter A", "A enter Bus", "Bus stay A", "A stay Bus"}));
        EXPECT_EQ(w.step(), c.next);
    }
}

// A moving sphere is placed from its object's world pose as it is at the step: its
// parent's move and scale and its own centre all count.
TEST(TriggerVolumes, AMovingSphereIsPlacedWithItsParentsPoseAndItsCentre) {
    TestWorld w;
    SceneObject& holder = w.world.createObject("Holder");
    holder.transform().setPosition({100, 0, 0});
    holder.transform().setLocalScale({2, 2, 2});
    SceneObject& body = w.world.createObject("Body", &holder);
    body.transform().setLocalPosition({1, 0, 0});
    TriggerVolume& v = body.addComponent<TriggerVolume>();
    v.shape = TriggerShape::Sphere;
    v.center = {0, 0, 1.5f};
    v.radius = 0.5f;
    v.moving = true;
    v.setEnabled(false);
    v.setEnabled(true);
    w.recorder(body, "Body");
    // The sphere: centre (102, 0, 3), radius 1. Thin boxes just inside and just beyond
    // its far side along z; without the scale or the centre it touches neither.
    const auto probe = [&](const char* name, float z) {
        SceneObject& o = w.volume(name, {102, 0, z}, false, TriggerShape::Box);
        o.getComponent<TriggerVolume>()->size = {0.2f, 0.2f, 0.2f};
    };
    probe("Inside", 4.05f);
    probe("Beyond", 4.2f);
    EXPECT_EQ(w.step(), (Lines{"Body enter Inside", "Inside enter Body", "Body stay Inside",
                               "Inside stay Body"}));
    // The parent moves after the body's pose was read: the step sees the move.
    (void)body.transform().position();
    holder.transform().setPosition({100, 0, 0.15f});
    EXPECT_EQ(w.step(), (Lines{"Body enter Beyond", "Beyond enter Body", "Body stay Inside",
                               "Inside stay Body", "Body stay Beyond", "Beyond stay Body"}));
    holder.transform().setLocalScale({1, 1, 1});
    EXPECT_EQ(w.step(), (Lines{"Body leave Inside", "Inside leave Body", "Body leave Beyond",
                               "Beyond leave Body"}));
}

// A moving sphere left as it was at the last step only while nothing it is placed from
// has changed: each change of its parents, its own pose, its fields or its activation
// counts at the next step, along every path it can be placed by.
TEST(TriggerVolumes, AMovingSphereFollowsEveryChangeOfWhatPlacesIt) {
    TestWorld w;
    SceneObject& holder = w.world.createObject("Holder");
    SceneObject& other = w.world.createObject("Other");
    other.transform().setPosition({20, 0, 0});
    SceneObject& body = w.world.createObject("Body", &holder);
    TriggerVolume& v = body.addComponent<TriggerVolume>();
    v.shape = TriggerShape::Sphere;
    v.radius = 1;
    v.moving = true;
    v.setEnabled(false);
    v.setEnabled(true);
    Passage& heard = body.addComponent<Passage>();
    heard.trace = &w.trace;
    heard.label = "Body";
    // Spans x from 9 to 11.
    SceneObject& probe = w.world.createObject("Probe");
    probe.transform().setPosition({10, 0, 0});
    probe.addComponent<TriggerVolume>().size = {2, 2, 2};
    LogCapture log;

    const Lines enter{"Body enter Probe"}, leave{"Body leave Probe"};
    const struct {
        const char* name;
        std::function<void()> change;
        Lines events;
    } steps[] = {
        {"the parent moves onto the probe", [&] { holder.transform().setPosition({9.5f, 0, 0}); },
         enter},
        {"nothing changes", [] {}, {}},
        {"the parent moves off", [&] { holder.transform().setPosition({7, 0, 0}); }, leave},
        {"the parent moves back", [&] { holder.transform().setPosition({9.5f, 0, 0}); }, enter},
        {"its centre moves off", [&] { v.center = {-3, 0, 0}; }, leave},
        {"its centre moves back", [&] { v.center = {}; }, enter},
        {"its radius is invalid: the last good sphere stays", [&] { v.radius = -1; }, {}},
        {"valid again, with the parent away",
         [&] {
             v.radius = 0.25f;
             holder.transform().setPosition({8, 0, 0});
         },
         leave},
        {"the parent scaled", [&] { holder.transform().setLocalScale({6, 6, 6}); }, enter},
        {"the parent's scale back at one", [&] { holder.transform().setLocalScale({1, 1, 1}); },
         leave},
        {"its own position moves", [&] { body.transform().setLocalPosition({2, 0, 0}); }, enter},
        {"reparented to a root far away", [&] { body.setParent(&other, false); }, leave},
        {"its root becomes a child of a moved root",
         [&] {
             other.setParent(&holder, false);
             holder.transform().setPosition({-12, 0, 0});
         },
         enter},
        {"the top root moves away", [&] { holder.transform().setPosition({-20, 0, 0}); }, leave},
        {"the top root moves back", [&] { holder.transform().setPosition({-12, 0, 0}); }, enter},
        {"deactivated while touching", [&] { holder.setActive(false); }, {}},
        {"moved while inactive and activated",
         [&] {
             holder.transform().setPosition({-12.5f, 0, 0});
             holder.setActive(true);
         },
         enter},
        {"made a root", [&] { body.setParent(nullptr, false); }, leave},
        {"the root moves onto the probe", [&] { body.transform().setLocalPosition({10, 0, 0}); },
         enter},
        // Read from its root alone while nothing below the root changes.
        {"under a root on the probe", [&] { body.setParent(&holder, false); }, leave},
        {"its root moves onto the probe",
         [&] {
             body.transform().setLocalPosition({});
             holder.transform().setPosition({9.5f, 0, 0});
         },
         enter},
        {"a sibling moves", [&] { other.setParent(&holder, false); }, {}},
        {"it moves off its root's origin", [&] { body.transform().setLocalPosition({3, 0, 0}); },
         leave},
        {"back at the origin", [&] { body.transform().setLocalPosition({}); }, enter},
        {"it is scaled: the radius grows", [&] {
             v.radius = 0.1f;
             holder.transform().setPosition({8.5f, 0, 0});
             body.transform().setLocalScale({5, 5, 5});
         },
         {}},
        {"its scale back at one", [&] { body.transform().setLocalScale({1, 1, 1}); }, leave},
        {"its radius grows", [&] { v.radius = 0.5f; }, enter},
        {"its centre is -0", [&] { v.center = {-0.0f, 0, -0.0f}; }, {}},
        {"moved to a root that leaves, and its old root goes",
         [&] {
             body.setParent(&probe, false);
             w.world.destroyImmediate(holder);
         },
         {}},
        {"it moves off its new root", [&] { body.transform().setLocalPosition({20, 0, 0}); },
         leave},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(w.step(), s.events);
    }
    EXPECT_EQ(log.count(LogLevel::Error), 1);  // the invalid radius, once
}

// Each object's components that hear contacts are found again whenever they change: added,
// destroyed, disabled, one or several of them.
TEST(TriggerVolumes, ContactsReachTheComponentsAnObjectHasAtEachStep) {
    TestWorld w;
    w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
    SceneObject& bus = w.world.createObject("Bus", nullptr, false);
    bus.addComponent<TriggerVolume>().moving = true;
    Recorder& first = w.recorder(bus, "B1");
    bus.setActive(true);
    EXPECT_EQ(w.step(), (Lines{"Zone enter Bus", "B1 enter Zone", "Zone stay Bus", "B1 stay Zone"}));
    Recorder& second = w.recorder(bus, "B2");
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "B1 stay Zone", "B2 stay Zone"}));
    w.world.destroy(first);  // at the end of the frame
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "B1 stay Zone", "B2 stay Zone"}));
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "B2 stay Zone"}));
    second.setEnabled(false);
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus"}));
    second.setEnabled(true);
    // A component added by a callback hears the events after that one. The bus joined
    // before the new zone, so its side of their contact comes first.
    bool added = false;
    second.onEvent = [&](std::string_view, TriggerVolume&) {
        if (!std::exchange(added, true))
            w.recorder(bus, "B3");
    };
    w.volume("Zone2", {0, 0, 0}, false, TriggerShape::Box);
    EXPECT_EQ(w.step(), (Lines{"B2 enter Zone2", "Zone2 enter Bus", "Zone stay Bus",
                               "B2 stay Zone", "B3 stay Zone", "B2 stay Zone2", "B3 stay Zone2",
                               "Zone2 stay Bus"}));
    w.world.destroy(second);
    w.step();
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "B3 stay Zone", "B3 stay Zone2", "Zone2 stay Bus"}));
    // The only one left goes, and one comes back.
    w.world.destroy(*bus.getComponent<Recorder>());
    w.step();
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "Zone2 stay Bus"}));
    w.recorder(bus, "B4");
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "B4 stay Zone", "B4 stay Zone2", "Zone2 stay Bus"}));
}

TEST(TriggerVolumes, AnExceptionEndsOnlyThatCallback) {
    TestWorld w;
    w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
    SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
    w.recorder(bus, "Bus2");
    bus.getComponent<Recorder>()->onEvent = [](std::string_view, TriggerVolume&) {
        throw std::runtime_error("wheel came off");
    };
    LogCapture log;
    EXPECT_EQ(w.step(), (Lines{"Zone enter Bus", "Bus enter Zone", "Bus2 enter Zone",
                               "Zone stay Bus", "Bus stay Zone", "Bus2 stay Zone"}));
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(log.contains(LogLevel::Error, "onTriggerEnter: wheel came off"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "onTriggerStay: wheel came off"));
    EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "Bus stay Zone", "Bus2 stay Zone"}));
}

TEST(TriggerVolumes, AStaticVolumeMovedByCodeIsFoundAtItsNewPlace) {
    TestWorld w;
    w.volume("Bus", {0, 0, 0}, true);
    SceneObject& block = w.world.createObject("Block");
    block.transform().setPosition({100, 0, 0});
    SceneObject& zone = w.volume("Zone", {100, 0, 0}, false, TriggerShape::Box, &block);
    EXPECT_EQ(w.step(), Lines{});

    block.transform().setPosition({0, 0, 0});  // moves the zone along
    EXPECT_EQ(w.step(), (Lines{"Bus enter Zone", "Zone enter Bus", "Bus stay Zone", "Zone stay Bus"}));

    zone.transform().setLocalPosition({0, 0, 50});
    EXPECT_EQ(w.step(), (Lines{"Bus leave Zone", "Zone leave Bus"}));

    // Shrinking the parent brings the zone back to the bus's edge: world scale counts.
    block.transform().setLocalScale({0.02f, 0.02f, 0.02f});
    EXPECT_EQ(w.step(), (Lines{"Bus enter Zone", "Zone enter Bus", "Bus stay Zone", "Zone stay Bus"}));

    // A changed field takes effect when asked for.
    zone.getComponent<TriggerVolume>()->center = {0, 0, 10};
    EXPECT_EQ(w.step(), (Lines{"Bus stay Zone", "Zone stay Bus"}));
    zone.getComponent<TriggerVolume>()->refresh();
    EXPECT_EQ(w.step(), (Lines{"Bus leave Zone", "Zone leave Bus"}));
}

// What happens to a static volume between joining and the first step counts at that
// step, and a volume left as it joined is where it joined.
TEST(TriggerVolumes, AStaticVolumeChangedBeforeTheFirstStepIsFoundAsItIsThen) {
    const struct {
        const char* name;
        std::function<void(SceneObject& block, SceneObject& zone, TriggerVolume& v)> change;
        bool touches;
    } cases[] = {
        {"left as it joined", [](SceneObject&, SceneObject&, TriggerVolume&) {}, false},
        {"grown", [](SceneObject&, SceneObject&, TriggerVolume& v) { v.size = {12, 2, 2}; }, true},
        {"its centre moved", [](SceneObject&, SceneObject&, TriggerVolume& v) { v.center = {5, 0, 0}; },
         true},
        {"made a large sphere",
         [](SceneObject&, SceneObject&, TriggerVolume& v) {
             v.shape = TriggerShape::Sphere;
             v.radius = 5;
         },
         true},
        {"its object moved",
         [](SceneObject&, SceneObject& zone, TriggerVolume&) {
             zone.transform().setLocalPosition({5, 0, 0});
         },
         true},
        {"its parent moved",
         [](SceneObject& block, SceneObject&, TriggerVolume&) {
             block.transform().setPosition({5, 0, 0});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        w.volume("Bus", {6, 0, 0}, true);
        SceneObject& block = w.world.createObject("Block");
        SceneObject& zone = w.world.createObject("Zone", &block);
        TriggerVolume& v = zone.addComponent<TriggerVolume>();  // a box of size 1 at 0
        w.recorder(zone, "Zone");
        c.change(block, zone, v);
        const Lines first = w.step();
        EXPECT_EQ(first.empty() ? "" : first.front(), c.touches ? "Bus enter Zone" : "");
    }
}

TEST(TriggerVolumes, WorldShapeFollowsPoseAndScale) {
    TestWorld w;
    SceneObject& parent = w.world.createObject("Parent");
    parent.transform().setLocalScale({2, 2, 2});
    SceneObject& o = w.world.createObject("Volume", &parent);
    o.transform().setLocalPosition({5, 0, 0});
    o.transform().setLocalEulerAngles({0, 90, 0});
    o.transform().setLocalScale({1, 3, -1});  // a mirrored axis still gives a positive size
    TriggerVolume& v = o.addComponent<TriggerVolume>();
    v.center = {1, 0, 0};
    v.size = {2, 4, 6};
    v.radius = 0.5f;

    const Shape asBox = v.worldShape();
    ASSERT_TRUE(std::holds_alternative<Obb>(asBox));
    const Obb& b = std::get<Obb>(asBox);
    // The local x axis points along world -z after the quarter turn; scale 2 * 1.
    EXPECT_NEAR(b.center.x, 10, 1e-4f);
    EXPECT_NEAR(b.center.y, 0, 1e-4f);
    EXPECT_NEAR(b.center.z, -2, 1e-4f);
    EXPECT_NEAR(b.halfExtents.x, 2, 1e-4f);
    EXPECT_NEAR(b.halfExtents.y, 12, 1e-4f);
    EXPECT_NEAR(b.halfExtents.z, 6, 1e-4f);
    const Vec3 localX = b.rotation.rotate(Vec3::right());
    EXPECT_NEAR(localX.x, 0, 1e-4f);
    EXPECT_NEAR(localX.z, -1, 1e-4f);

    v.shape = TriggerShape::Sphere;
    const Shape asSphere = v.worldShape();
    ASSERT_TRUE(std::holds_alternative<Sphere>(asSphere));
    EXPECT_NEAR(std::get<Sphere>(asSphere).radius, 3, 1e-4f);  // by the largest scale, 6
}

TEST(TriggerVolumes, TimeScaleZeroRaisesNoEvents) {
    TestWorld w;
    w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
    w.volume("Bus", {0, 0, 0}, true);
    w.world.clock().setTimeScale(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.step(), Lines{});
    w.world.clock().setTimeScale(1);
    EXPECT_EQ(w.step(), (Lines{"Zone enter Bus", "Bus enter Zone", "Zone stay Bus", "Bus stay Zone"}));
}

TEST(TriggerVolumes, VolumesOfOneObjectNeverTouchEachOther) {
    TestWorld w;
    SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
    TriggerVolume& box = bus.addComponent<TriggerVolume>();  // static, overlapping
    SceneObject& zone = w.volume("Zone", {10, 0, 0}, false, TriggerShape::Box);
    EXPECT_EQ(w.step(), Lines{});
    // As the bus's volumes come and go, and with a volume that is alone on its object.
    TriggerVolume& third = bus.addComponent<TriggerVolume>();
    third.shape = TriggerShape::Sphere;
    third.moving = true;  // read on enable
    third.setEnabled(false);
    third.setEnabled(true);
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"two volumes", [] {}},
        {"one switched off", [&] { box.setEnabled(false); }},
        {"back on", [&] { box.setEnabled(true); }},
        {"the first two off and on", [&] {
             bus.getComponent<TriggerVolume>()->setEnabled(false);
             box.setEnabled(false);
             box.setEnabled(true);
             bus.getComponent<TriggerVolume>()->setEnabled(true);
         }},
        {"the third off", [&] { third.setEnabled(false); }},
        {"the box destroyed", [&] { w.world.destroy(box); }},
        {"the third on, by the last one", [&] { third.setEnabled(true); }},
        {"the zone's own second volume", [&] { zone.addComponent<TriggerVolume>(); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(w.step(), Lines{});
        EXPECT_EQ(w.step(), Lines{});
    }
    // Contacts with another object are still heard, once for each pair of volumes.
    zone.transform().setPosition({0, 0, 0});
    EXPECT_EQ(w.step(), (Lines{"Zone enter Bus", "Bus enter Zone", "Zone enter Bus",
                               "Bus enter Zone", "Bus enter Zone", "Zone enter Bus",
                               "Bus enter Zone", "Zone enter Bus", "Zone stay Bus",
                               "Bus stay Zone", "Zone stay Bus", "Bus stay Zone",
                               "Bus stay Zone", "Zone stay Bus", "Bus stay Zone",
                               "Zone stay Bus"}));
}

class FailureList : public FieldContext {
  public:
    Lines failures;
    void fail(std::string_view expected) override { failures.emplace_back(expected); }
    void push(std::string_view) override {}
    void push(size_t) override {}
    void pop() override {}
    void defer(std::string, std::function<std::string(SceneObject*)>) override {}
    std::shared_ptr<Asset> asset(std::string_view) override { return nullptr; }
};

TEST(TriggerVolumes, SceneDataSetsTheFieldsByName) {
    TestWorld w;
    const TypeInfo* type = TypeRegistry::global().find("TriggerVolume");
    ASSERT_NE(type, nullptr);
    SceneObject& o = w.world.createObject("Zone", nullptr, false);
    Component& c = type->addTo(o);
    FailureList ctx;
    const auto set = [&](const char* field, const Json& value) {
        const FieldInfo* f = type->field(field);
        ASSERT_NE(f, nullptr) << field;
        f->read(c, value, ctx);
    };
    set("shape", "sphere");
    set("center", Json::array({0, 1, 0}));
    set("size", Json::array({3, 4, 5}));
    set("radius", 2.5);
    set("moving", true);
    EXPECT_TRUE(ctx.failures.empty());
    auto& v = static_cast<TriggerVolume&>(c);
    EXPECT_EQ(v.shape, TriggerShape::Sphere);
    EXPECT_EQ(v.center, (Vec3{0, 1, 0}));
    EXPECT_EQ(v.size, (Vec3{3, 4, 5}));
    EXPECT_EQ(v.radius, 2.5f);
    EXPECT_TRUE(v.moving);

    set("shape", "box");
    EXPECT_EQ(v.shape, TriggerShape::Box);
    set("shape", "cube");
    EXPECT_EQ(ctx.failures, (Lines{"one of \"box\" \"sphere\""}));
    EXPECT_EQ(v.shape, TriggerShape::Box);
}

TEST(TriggerVolumes, AWorldWithoutPhysicsLogsAnErrorAndRaisesNothing) {
    World world;
    LogCapture log;
    SceneObject& o = world.createObject("Zone");
    TriggerVolume& v = o.addComponent<TriggerVolume>();
    EXPECT_FALSE(v.registered());
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"Zone\": this world has no physics system"));
    world.runFrame(Clock::kFixedStep);
    o.setActive(false);
}

TEST(TriggerVolumes, InvalidShapesAreReportedOnce) {
    TestWorld w;
    LogCapture log;
    SceneObject& bad = w.world.createObject("Bad");
    TriggerVolume& v = bad.addComponent<TriggerVolume>();
    v.radius = -1;
    v.shape = TriggerShape::Sphere;
    v.moving = true;
    v.setEnabled(false);
    v.setEnabled(true);  // refused on enable
    EXPECT_FALSE(v.registered());
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"Bad\": its world shape is not valid"));

    w.volume("Zone", {0, 0, 0}, false, TriggerShape::Box);
    SceneObject& bus = w.volume("Bus", {0, 0, 0}, true);
    ASSERT_EQ(w.step().size(), 4u);  // enters and stays
    log.clear();
    bus.getComponent<TriggerVolume>()->radius = -1;  // the bus keeps its last good shape
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.step(), (Lines{"Zone stay Bus", "Bus stay Zone"}));
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

TEST(TriggerVolumes, ThePhysicsSystemMayGoBeforeItsVolumes) {
    World world;
    SceneObject& o = world.createObject("Zone");
    TriggerVolume* v = nullptr;
    {
        PhysicsSystem physics(world);
        EXPECT_EQ(world.services().physics, &physics);
        v = &o.addComponent<TriggerVolume>();
        EXPECT_TRUE(v->registered());
    }
    EXPECT_EQ(world.services().physics, nullptr);
    EXPECT_FALSE(v->registered());
    o.transform().setPosition({1, 0, 0});
    world.runFrame(Clock::kFixedStep);
    o.setActive(false);
}

}  // namespace
}  // namespace cb
