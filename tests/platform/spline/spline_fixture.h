// A world with helpers to lay out splines, connections and followers from code.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_connection.h"
#include "platform/spline/spline_follower.h"

namespace cb::testing {

// Points named CP0000, CP0001, ... at the given local positions.
inline std::vector<SplineControlPoint> namedPoints(std::initializer_list<Vec3> positions) {
    std::vector<SplineControlPoint> points;
    int i = 0;
    for (Vec3 p : positions) {
        // The longest name an int counter can give, "CP" with ten digits and the closing zero,
        // takes 13 bytes, so it cannot be cut off here.
        char name[16];
        std::snprintf(name, sizeof name, "CP%04d", i++);
        points.push_back({name, p});
    }
    return points;
}

inline void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class SplineWorld : public ::testing::Test {
  protected:
    SplineWorld() { world.setActiveScene(world.createScene("roads", 1)); }

    Spline& spline(const std::string& name, std::vector<SplineControlPoint> points,
                   bool smooth = false, bool closed = false) {
        SceneObject& o = world.createObject(name);
        auto& s = o.addComponent<Spline>();
        s.setSmooth(smooth);
        s.setClosed(closed);
        s.setControlPoints(std::move(points));
        return s;
    }

    SplineConnection& connect(std::vector<std::pair<Spline*, std::string>> points) {
        std::vector<SplineConnectionPoint> list;
        for (auto& [s, name] : points)
            list.push_back({s, name});
        // The object starts inactive so that the connection has its whole list before
        // setActive(true) below. Becoming active is when a connection claims its points, so
        // activating first would let it claim from an empty list.
        SceneObject& o = world.createObject("Connection", nullptr, false);
        auto& c = o.addComponent<SplineConnection>();
        c.setPoints(std::move(list));
        o.setActive(true);
        return c;
    }

    SplineFollower& follower(Spline* s, float position = 0, float speed = 0) {
        SceneObject& o = world.createObject("Follower");
        auto& f = o.addComponent<SplineFollower>();
        f.setSpline(s);
        f.setPosition(position);
        f.setSpeed(speed);
        return f;
    }

    // Each of the n frames gets the full step rather than a share of it: frames(5) with the
    // default step runs half a second of game time.
    void frames(int n, double seconds = 0.1) {
        for (int i = 0; i < n; ++i)
            world.runFrame(seconds);
    }

    World world;
};

}  // namespace cb::testing
