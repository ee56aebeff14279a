// The headline physics figure: a frame of the route workload (see
// tests/support/route_workload.h): followers carrying moving sphere triggers round a
// ring road through static stop zones, 600 frames of 1/60 s after the scene's first frame.
// Reports the time per frame and the enter and leave events heard over the 600 frames.
#include <benchmark/benchmark.h>

#include "support/route_workload.h"

namespace cb {
namespace {

constexpr int kFrames = 600;

void BM_RouteWorkloadFrame(benchmark::State& state) {
    testing::RouteWorkload route(static_cast<int>(state.range(0)),
                                 static_cast<int>(state.range(1)));
    for (auto _ : state)
        route.frame();
    state.counters["enters"] = static_cast<double>(route.enters());
    state.counters["leaves"] = static_cast<double>(route.leaves());
}
// Arguments: followers, zones. Every repetition runs the same 600 frames from a new scene.
BENCHMARK(BM_RouteWorkloadFrame)
    ->ArgNames({"followers", "zones"})
    ->Args({1000, 1000})
    ->Args({1000, 10000})
    ->Args({10, 100000})
    ->Args({10000, 100000})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cb
