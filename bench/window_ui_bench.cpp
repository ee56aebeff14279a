// The window's interface pass on the shipped gameplay HUD: laying out every widget on
// its scaled canvas, with masks and modal panels, as each drawn frame does; at the
// reference size and on a tall phone-shaped screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/engine.h"
#include "platform/host/host_bridge.h"
#include "platform/render/renderer.h"
#include "platform/window/ui_layer.h"

namespace cb {
namespace {

void BM_UiLayerGatherGameplay(benchmark::State& state) {
    RecordingHost host;
    app::EngineConfig config;
    config.dataDir = CITYBUS_SOURCE_DIR "/data";
    config.storePath = ":memory:";
    app::Engine engine(config, host);
    engine.scenes().loadScene(0);
    engine.frame();
    engine.scenes().loadScene("Gameplay");
    for (int i = 0; i < 60; ++i)
        engine.frame();
    window::UiLayer ui;
    std::vector<Renderer*> renderers;
    const float width = static_cast<float>(state.range(0));
    const float height = static_cast<float>(state.range(1));
    for (auto _ : state) {
        ui.gather(engine.world(), width, height, &renderers);
        benchmark::DoNotOptimize(ui.items().data());
    }
    state.counters["widgets"] = static_cast<double>(ui.items().size());
    state.counters["renderers"] = static_cast<double>(renderers.size());
}
BENCHMARK(BM_UiLayerGatherGameplay)->Args({1280, 720})->Args({720, 1280});

}  // namespace
}  // namespace cb
