// Cost of one fixed step of trigger volumes: 100k static volumes spread over a city of
// 2 km by 2 km and 1k moving ones driving through it, on their own (TriggerSpace) and as
// components on scene objects (PhysicsSystem, with callbacks on the moving objects); and
// unloading a town of 100k static volumes, every one removed in the order they were
// added: the city above, or the route workload's rows of stop zones packed along a ring
// road (crowded grid columns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/trigger_space.h"
#include "platform/physics/trigger_volume.h"

namespace cb {
namespace {

constexpr int kStatic = 100000;
constexpr int kMoving = 1000;
constexpr float kCity = 2000;

struct Placement {
    Vec3 at;
    float yaw;
    Vec3 size;
    bool sphere;
};

std::vector<Placement> cityVolumes(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xz(-kCity / 2, kCity / 2), y(0, 4), yaw(0, 360),
        size(1, 6);
    std::vector<Placement> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(
            {{xz(rng), y(rng), xz(rng)}, yaw(rng), {size(rng), size(rng), size(rng)}, i % 3 == 0});
    }
    return out;
}

Shape shapeOf(const Placement& p) {
    if (p.sphere)
        return Sphere{p.at, p.size.x * 0.5f};
    return Obb{p.at, Quat::euler({0, p.yaw, 0}), p.size * 0.5f};
}

// Where moving volume i is at step n: straight along its heading, wrapping at the edge.
Vec3 drive(const Placement& p, int n) {
    const float d = static_cast<float>(n % 4000) * 0.5f;
    const Vec3 forward = Quat::euler({0, p.yaw, 0}).rotate(Vec3::forward());
    Vec3 at = p.at + forward * d;
    const auto wrap = [](float v) {
        while (v > kCity / 2)
            v -= kCity;
        while (v < -kCity / 2)
            v += kCity;
        return v;
    };
    return {wrap(at.x), at.y, wrap(at.z)};
}

void BM_TriggerSpaceStep(benchmark::State& state) {
    TriggerSpace space;
    for (const Placement& p : cityVolumes(kStatic, 1)) {
        space.add(shapeOf(p), Motion::Static, space.volumeCount() + 1, 0);
    }
    const std::vector<Placement> moving = cityVolumes(kMoving, 2);
    std::vector<VolumeHandle> handles;
    for (const Placement& p : moving) {
        handles.push_back(space.add(shapeOf(p), Motion::Moving, space.volumeCount() + 1, 0));
    }
    std::vector<ContactEvent> events;
    int n = 0;
    size_t eventCount = 0;
    for (auto _ : state) {
        ++n;
        for (size_t i = 0; i < moving.size(); ++i) {
            Placement p = moving[i];
            p.at = drive(p, n);
            space.update(handles[i], shapeOf(p));
        }
        space.step(events);
        eventCount += events.size();
    }
    state.counters["events/step"] = benchmark::Counter(static_cast<double>(eventCount) /
                                                       static_cast<double>(state.iterations()));
}

std::vector<Placement> ringZones(int count) {
    // As tests/support/route_workload.h places its zones.
    const float radius = 2000 / (2 * kPi);
    std::vector<Placement> out;
    for (int j = 0; j < count; ++j) {
        const float a = 2 * kPi * static_cast<float>(j) / static_cast<float>(count);
        const float r = radius + static_cast<float>((j % 7) - 3) * 3;
        out.push_back({{r * std::cos(a), 0, r * std::sin(a)}, 0, {4, 4, 4}, false});
    }
    return out;
}

void BM_TriggerSpaceUnloadTown(benchmark::State& state) {
    const std::vector<Placement> town = state.range(0) == 0 ? cityVolumes(kStatic, 1) : ringZones(kStatic);
    for (auto _ : state) {
        state.PauseTiming();
        TriggerSpace space;
        std::vector<VolumeHandle> handles;
        handles.reserve(town.size());
        for (const Placement& p : town)
            handles.push_back(space.add(shapeOf(p), Motion::Static, space.volumeCount() + 1, 0));
        state.ResumeTiming();
        for (const VolumeHandle h : handles)
            space.remove(h);
        benchmark::DoNotOptimize(space.volumeCount());
    }
}

class ContactCounter : public Component {
  public:
    int64_t contacts = 0;
    void onTriggerEnter(TriggerVolume&) override { ++contacts; }
    void onTriggerStay(TriggerVolume&) override { ++contacts; }
    void onTriggerLeave(TriggerVolume&) override { ++contacts; }
};

TriggerVolume& placeVolume(SceneObject& o, const Placement& p) {
    o.transform().setPosition(p.at);
    o.transform().setLocalEulerAngles({0, p.yaw, 0});
    TriggerVolume& v = o.addComponent<TriggerVolume>();
    v.shape = p.sphere ? TriggerShape::Sphere : TriggerShape::Box;
    v.size = p.size;
    v.radius = p.size.x * 0.5f;
    return v;
}

void BM_PhysicsSystemFixedStep(benchmark::State& state) {
    World world;
    world.setActiveScene(world.createScene("city", 1));
    PhysicsSystem physics(world);
    SceneObject& city = world.createObject("City", nullptr, false);
    for (const Placement& p : cityVolumes(kStatic, 1)) {
        placeVolume(world.createObject("Zone", &city), p);
    }
    city.setActive(true);
    const std::vector<Placement> moving = cityVolumes(kMoving, 2);
    std::vector<SceneObject*> cars;
    std::vector<ContactCounter*> counters;
    for (const Placement& p : moving) {
        SceneObject& o = world.createObject("Car", nullptr, false);
        placeVolume(o, p).moving = true;
        counters.push_back(&o.addComponent<ContactCounter>());
        o.setActive(true);
        cars.push_back(&o);
    }
    physics.fixedStep(world);  // places the static volumes once
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (size_t i = 0; i < cars.size(); ++i) {
            cars[i]->transform().setPosition(drive(moving[i], n));
        }
        physics.fixedStep(world);
    }
    int64_t contacts = 0;
    for (const ContactCounter* c : counters)
        contacts += c->contacts;
    state.counters["callbacks/step"] =
        benchmark::Counter(static_cast<double>(contacts) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_TriggerSpaceStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsSystemFixedStep)->Unit(benchmark::kMillisecond);
// Argument: 0 the city, 1 the ring road's zones.
BENCHMARK(BM_TriggerSpaceUnloadTown)->ArgName("packed")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cb
