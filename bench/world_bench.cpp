// Frame cost of the world: components that do nothing per frame, components with an
// update, routines waiting in each way, delayed calls pending and firing, toggling
// objects, and world poses of children whose roots moved. Items are components,
// routines, calls or objects, so the per-item time reads directly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {
namespace {

class Idle : public Component {};
class Ticking : public Component {
  public:
    int ticks = 0;
    void onUpdate() override { ++ticks; }
};

// Owns waiting routines and delayed calls for the benchmarks below.
class BenchWaiter : public Component {
  public:
    int resumes = 0;
    int calls = 0;
    bool never = false;
    Routine everyFrame() {
        for (;;) {
            co_await waitFrame();
            ++resumes;
        }
    }
    Routine longWait() {
        co_await waitSeconds(1e9);
        ++resumes;
    }
    Routine untilNever() {
        co_await waitUntil([this] { return never; });
        ++resumes;
    }
    void Call() { ++calls; }
    void CallAgain() {
        ++calls;
        invoke("CallAgain", 0);
    }
};
CB_REGISTER_COMPONENT(BenchWaiter, b) {
    b.op("Call", &BenchWaiter::Call);
    b.op("CallAgain", &BenchWaiter::CallAgain);
}

struct BenchWorld {
    World world;
    BenchWorld() { world.setActiveScene(world.createScene("bench", 1)); }
    void frame() { world.runFrame(1.0 / 60); }
};

template <class C>
void frameWith(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        b.world.createObject("o").addComponent<C>();
    b.frame();
    for (auto _ : state)
        b.frame();
    state.SetItemsProcessed(state.iterations() * n);
}

// Idle components are never scheduled, so this frame visits none of them: it measures
// the frame's fixed cost, and that N idle components add nothing to it.
void BM_FrameIdleComponents(benchmark::State& s) {
    frameWith<Idle>(s);
}
void BM_FrameUpdatingComponents(benchmark::State& s) {
    frameWith<Ticking>(s);
}
BENCHMARK(BM_FrameIdleComponents)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FrameUpdatingComponents)->Arg(1000)->Arg(10000)->Arg(100000);

// As a scene builds them: each updating component on an object of its own among other
// objects (a parent, siblings with idle components, a few bytes of name each), so the
// updating components do not lie back to back in memory.
void BM_FrameUpdatingComponentsInterleaved(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    for (int64_t i = 0; i < n; ++i) {
        SceneObject& group = b.world.createObject("Group " + std::to_string(i));
        b.world.createObject("Sign", &group).addComponent<Idle>();
        b.world.createObject("Rider", &group).addComponent<Ticking>();
        SceneObject& body = b.world.createObject("Body", &group);
        body.addComponent<Idle>();
        body.addComponent<Idle>();
    }
    b.frame();
    for (auto _ : state)
        b.frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameUpdatingComponentsInterleaved)->Arg(1000)->Arg(10000)->Arg(100000);

// N routines on 1000 components, all waiting with `start`.
template <Routine (BenchWaiter::*start)()>
void frameWithRoutines(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    std::vector<BenchWaiter*> owners;
    for (int i = 0; i < 1000; ++i)
        owners.push_back(&b.world.createObject("w").addComponent<BenchWaiter>());
    for (int64_t i = 0; i < n; ++i) {
        BenchWaiter& w = *owners[static_cast<size_t>(i) % owners.size()];
        w.startRoutine((w.*start)());
    }
    b.frame();
    for (auto _ : state)
        b.frame();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FrameRoutinesWaitingSeconds(benchmark::State& s) {
    frameWithRoutines<&BenchWaiter::longWait>(s);
}
void BM_FrameRoutinesWaitingUntil(benchmark::State& s) {
    frameWithRoutines<&BenchWaiter::untilNever>(s);
}
void BM_FrameRoutinesResumedEachFrame(benchmark::State& s) {
    frameWithRoutines<&BenchWaiter::everyFrame>(s);
}
BENCHMARK(BM_FrameRoutinesWaitingSeconds)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FrameRoutinesWaitingUntil)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FrameRoutinesResumedEachFrame)->Arg(1000)->Arg(10000)->Arg(100000);

// N delayed calls due far in the future: the frame only looks at the earliest.
void BM_FrameDelayedCallsPending(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    BenchWaiter& w = b.world.createObject("w").addComponent<BenchWaiter>();
    for (int64_t i = 0; i < n; ++i)
        w.invoke("Call", 1e6 + static_cast<double>(i));
    b.frame();
    for (auto _ : state)
        b.frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameDelayedCallsPending)->Arg(1000)->Arg(10000)->Arg(100000);

// N components each firing one call per frame that schedules the next.
void BM_FrameDelayedCallsFiring(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    for (int64_t i = 0; i < n; ++i)
        b.world.createObject("w").addComponent<BenchWaiter>().invoke("CallAgain", 0);
    b.frame();
    for (auto _ : state)
        b.frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameDelayedCallsFiring)->Arg(1000)->Arg(10000)->Arg(100000);

// Deactivating and reactivating an object with N children of one component each.
void BM_ToggleSubtree(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    SceneObject& root = b.world.createObject("root");
    for (int64_t i = 0; i < n; ++i)
        b.world.createObject("c", &root).addComponent<Idle>();
    for (auto _ : state) {
        root.setActive(false);
        root.setActive(true);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_ToggleSubtree)->Arg(10)->Arg(1000);

// N roots moved and turned, then a child point of each read, as a bus and its trigger
// part are each fixed step: the write of a root and the read of a child whose parent
// moved. Items are root-and-child pairs.
void BM_PoseOfChildrenOfMovedRoots(benchmark::State& state) {
    BenchWorld b;
    const auto n = state.range(0);
    std::vector<Transform*> roots, children;
    for (int64_t i = 0; i < n; ++i) {
        SceneObject& root = b.world.createObject("bus");
        root.transform().setPosition({static_cast<float>(i), 0, 0});
        SceneObject& child = b.world.createObject("body", &root);
        roots.push_back(&root.transform());
        children.push_back(&child.transform());
    }
    const Quat heading = Quat::euler({0, 30, 0});
    float step = 0;
    for (auto _ : state) {
        step += 0.25f;
        for (Transform* t : roots)
            t->setPositionAndRotation(t->position() + Vec3{0, 0, step}, heading);
        Vec3 sum{};
        for (const Transform* t : children)
            sum += t->transformPoint({});
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PoseOfChildrenOfMovedRoots)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace cb
