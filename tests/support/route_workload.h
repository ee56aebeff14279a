// The route workload: buses on a ring road driving through rows of stop zones.
//
// A closed spline of 64 control points round a circle of circumference 2000 (straight
// segments); `followers` followers spread evenly along it (follower i at i * 2000 / N),
// moving at 10 units a second, each carrying a child object with a moving sphere trigger
// of radius 1 and a component counting its enter and leave events. `zones` static box
// zones of half-extent 2, zone j at angle j * 2 pi / M on a radius of
// 2000 / 2 pi + ((j mod 7) - 3) * 3, so some lie on the road, some touch it and some lie
// beside it. Physics runs at its fixed 0.02 s step; frames last 1/60 s.
//
// Shared by the physics benchmark (the headline per-frame figure) and by the test that
// holds the frame-by-frame enter and leave counts of a small instance.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/trigger_volume.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_follower.h"

namespace cb::testing {

// Counts the enter and leave events heard by its object's volumes.
class RouteContactCounter : public Component {
  public:
    int64_t enters = 0;
    int64_t leaves = 0;
    void onTriggerEnter(TriggerVolume&) override { ++enters; }
    void onTriggerLeave(TriggerVolume&) override { ++leaves; }
};

class RouteWorkload {
  public:
    static constexpr float kCircumference = 2000;
    static constexpr int kControlPoints = 64;
    static constexpr float kSpeed = 10;
    static constexpr double kFrame = 1.0 / 60;

    RouteWorkload(int followers, int zones) {
        world_.setActiveScene(world_.createScene("route", 1));
        physics_ = std::make_unique<PhysicsSystem>(world_);
        const float radius = kCircumference / (2 * kPi);

        // Every object is a root of the scene, as in a flat scene file, and is switched
        // on once its fields are set, as a scene load does (a volume reads `moving` on
        // enable).
        Spline& road = world_.createObject("Road").addComponent<Spline>();
        std::vector<SplineControlPoint> points;
        for (int i = 0; i < kControlPoints; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / kControlPoints;
            points.push_back({"CP" + std::to_string(i),
                              {radius * std::cos(a), 0, radius * std::sin(a)}});
        }
        road.setSmooth(false);
        road.setClosed(true);
        road.setControlPoints(std::move(points));

        for (int j = 0; j < zones; ++j) {
            const float a = 2 * kPi * static_cast<float>(j) / static_cast<float>(zones);
            const float r = radius + static_cast<float>((j % 7) - 3) * 3;
            SceneObject& zone = world_.createObject("Zone", nullptr, false);
            zone.transform().setLocalPosition({r * std::cos(a), 0, r * std::sin(a)});
            TriggerVolume& v = zone.addComponent<TriggerVolume>();
            v.shape = TriggerShape::Box;
            v.size = {4, 4, 4};
            zone.setActive(true);
        }

        for (int i = 0; i < followers; ++i) {
            SceneObject& bus = world_.createObject("Bus", nullptr, false);
            SplineFollower& f = bus.addComponent<SplineFollower>();
            f.setSpline(&road);
            f.setPosition(static_cast<float>(i) * kCircumference / static_cast<float>(followers));
            f.setSpeed(kSpeed);
            SceneObject& body = world_.createObject("Body", &bus);
            TriggerVolume& v = body.addComponent<TriggerVolume>();
            v.shape = TriggerShape::Sphere;
            v.radius = 1;
            v.moving = true;
            counters_.push_back(&body.addComponent<RouteContactCounter>());
            bus.setActive(true);
        }
        frame();  // the scene's first frame: starts, the followers placed, first contacts
    }

    void frame() { world_.runFrame(kFrame); }

    int64_t enters() const {
        int64_t n = 0;
        for (const RouteContactCounter* c : counters_)
            n += c->enters;
        return n;
    }
    int64_t leaves() const {
        int64_t n = 0;
        for (const RouteContactCounter* c : counters_)
            n += c->leaves;
        return n;
    }
    World& world() { return world_; }

  private:
    World world_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::vector<RouteContactCounter*> counters_;
};

}  // namespace cb::testing
