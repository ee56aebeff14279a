// Frame cost of components that do nothing per frame and of components with an update.
#include <benchmark/benchmark.h>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"

namespace cb {
namespace {

class Idle : public Component {};
class Ticking : public Component {
public:
    int ticks = 0;
    void onUpdate() override { ++ticks; }
};

template <class C>
void frameWith(benchmark::State& state) {
    World world;
    world.setActiveScene(world.createScene("bench", 1));
    const auto n = state.range(0);
    for (int64_t i = 0; i < n; ++i) world.createObject("o").addComponent<C>();
    world.runFrame(1.0 / 60);
    for (auto _ : state) world.runFrame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FrameIdleComponents(benchmark::State& s) { frameWith<Idle>(s); }
void BM_FrameUpdatingComponents(benchmark::State& s) { frameWith<Ticking>(s); }
BENCHMARK(BM_FrameIdleComponents)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FrameUpdatingComponents)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
}  // namespace cb
