// Cost of the spline package: a frame of followers stepping along a road loop (with a
// listener each, and with every one changing loop at a connection; smooth, and of straight
// segments as the game's roads), sampling a spline at arbitrary distances, and measuring a
// spline when it loads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_connection.h"
#include "platform/spline/spline_follower.h"

namespace cb {
namespace {

// A wavy closed loop of `n` points round a circle of radius `radius`, centred at `centre`.
std::vector<SplineControlPoint> loopPoints(int n, float radius, Vec3 centre = {}) {
    std::vector<SplineControlPoint> points;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        const float r = radius + ((i % 2) ? 3.0f : -3.0f);
        points.push_back(
            {"CP" + std::to_string(i), centre + Vec3{r * std::cos(a), 0, r * std::sin(a)}});
    }
    return points;
}

class Junction : public Component {
  public:
    int reached = 0;
    void OnCPReached(ControlPointReached& e) {
        ++reached;
        if (e.connection())
            e.follow(0);
    }
};

struct Roads {
    World world;
    Roads() { world.setActiveScene(world.createScene("bench", 1)); }
    // Smooth, or of straight segments as the game's roads are.
    Spline& loop(const char* name, Vec3 centre, float radius = 160, bool smooth = true) {
        auto& s = world.createObject(name).addComponent<Spline>();
        s.setClosed(true);
        s.setSmooth(smooth);
        s.setControlPoints(loopPoints(32, radius, centre));
        return s;
    }
    void followers(int n, Spline& a, Spline* b) {
        for (int i = 0; i < n; ++i) {
            SceneObject& o = world.createObject("Bus");
            auto& f = o.addComponent<SplineFollower>();
            f.setSpline((b && i % 2) ? b : &a);
            f.setPosition(static_cast<float>(i) * 0.9f);
            f.setSpeed(12);
            f.setDampingDirection(0.6f);
            auto& j = o.addComponent<Junction>();
            f.addControlPointListener<&Junction::OnCPReached>(j);
        }
    }
    void frame() { world.runFrame(1.0 / 60); }
};

void followersFrame(benchmark::State& state, bool smooth) {
    Roads r;
    Spline& ring = r.loop("Ring", {}, 160, smooth);
    r.followers(static_cast<int>(state.range(0)), ring, nullptr);
    r.frame();
    for (auto _ : state)
        r.frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_SplineFollowersFrame(benchmark::State& state) {
    followersFrame(state, true);
}
BENCHMARK(BM_SplineFollowersFrame)->Arg(1000)->Arg(10000);
// The same on a loop of straight segments, as the game's roads are.
void BM_SplineFollowersFrameStraight(benchmark::State& state) {
    followersFrame(state, false);
}
BENCHMARK(BM_SplineFollowersFrameStraight)->Arg(1000)->Arg(10000);

// Followers hung as in the game: each bus a root with its follower on a child, and the
// body, with two parts under it, hanging under the follower; every part's pose is read
// each frame, as the renderer and the trigger volumes read them.
void followersFrameUnderParents(benchmark::State& state, bool smooth) {
    Roads r;
    Spline& ring = r.loop("Ring", {}, 160, smooth);
    std::vector<SceneObject*> parts;
    for (int64_t i = 0; i < state.range(0); ++i) {
        SceneObject& bus = r.world.createObject("Bus");
        SceneObject& front = r.world.createObject("Front", &bus);
        auto& f = front.addComponent<SplineFollower>();
        f.setSpline(&ring);
        f.setPosition(static_cast<float>(i) * 0.9f);
        f.setSpeed(12);
        f.setDampingDirection(0.6f);
        SceneObject& body = r.world.createObject("Body", &front);
        body.transform().setLocalPosition({0, 1, -4});
        for (const char* name : {"Doors", "Detector"}) {
            SceneObject& part = r.world.createObject(name, &body);
            part.transform().setLocalPosition({1, 0.5f, 2});
            parts.push_back(&part);
        }
    }
    r.frame();
    for (auto _ : state) {
        r.frame();
        for (const SceneObject* p : parts)
            benchmark::DoNotOptimize(p->transform().position());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_SplineFollowersFrameUnderParents(benchmark::State& state) {
    followersFrameUnderParents(state, true);
}
BENCHMARK(BM_SplineFollowersFrameUnderParents)->Arg(1000)->Arg(10000);
// The same on straight segments: the game's buses on the game's roads.
void BM_SplineFollowersFrameUnderParentsStraight(benchmark::State& state) {
    followersFrameUnderParents(state, false);
}
BENCHMARK(BM_SplineFollowersFrameUnderParentsStraight)->Arg(1000)->Arg(10000);

// Two loops touching at their first points; every follower changes loop there.
void BM_SplineFollowersFrameAtConnections(benchmark::State& state) {
    Roads r;
    Spline& east = r.loop("East", {160, 0, 0}, 160);
    Spline& west = r.loop("West", {-160, 0, 0}, 160);
    // Both first points lie near the origin; join them.
    auto& c = r.world.createObject("Join").addComponent<SplineConnection>();
    c.setPoints({{&east, "CP16"}, {&west, "CP0"}});
    r.followers(static_cast<int>(state.range(0)), east, &west);
    r.frame();
    for (auto _ : state)
        r.frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplineFollowersFrameAtConnections)->Arg(1000);

void BM_SplineSample(benchmark::State& state) {
    Roads r;
    Spline& ring = r.loop("Ring", {});
    const float length = ring.length();
    float d = 0;
    Vec3 p, t;
    for (auto _ : state) {
        d += 37.3f;
        if (d > length)
            d -= length;
        ring.sample(d, p, t);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplineSample);

// Measuring arc lengths, as on load, for a spline of N points.
void BM_SplineMeasure(benchmark::State& state) {
    Roads r;
    auto& s = r.world.createObject("Road").addComponent<Spline>();
    s.setClosed(true);
    s.setControlPoints(loopPoints(static_cast<int>(state.range(0)), 500));
    for (auto _ : state) {
        s.rebuild();
        benchmark::DoNotOptimize(s.length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplineMeasure)->Arg(64);

}  // namespace
}  // namespace cb
