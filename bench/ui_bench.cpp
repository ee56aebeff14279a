// Per-frame costs of the widget and animation paths: walking figures (transitions, looping
// events, forward motion), slider changes through a binding, and button clicks.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/anim/animator.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"

namespace cb {
namespace {

// Times three paths that end in a call on a component. Figures run whole world frames with an
// animator whose walk state carries a Step event, while a Hud wires a slider and a button to one
// sink by type and operation name. Setup happens before each timed loop, and the sink's fields
// give the calls a visible result.
class BenchSink : public Component {
  public:
    float last = 0;
    int steps = 0;
    void Set(float v) { last = v; }
    void Step(int n) { steps += n; }
};
// The strings used by the walk event and the Hud bindings must match these names.
CB_REGISTER_COMPONENT(BenchSink, b) {
    b.op("Set", &BenchSink::Set);
    b.op("Step", &BenchSink::Step);
}

void walkers(Animator& a) {
    a.parameters = {{"Forward", AnimatorParameterType::Float, Value(0.45f)}};
    a.states = {{"Idle", 1, true, {}, {}}, {"Walk", 0.25f, true, {{0.1f, "Step", Value(1)}}, {}}};
    // Forward starts at 0.45, above the threshold of 0, so figures can leave Idle without the
    // benchmark setting anything.
    a.transitions = {{"Idle", "Walk", {{"Forward", AnimatorConditionMode::Greater, 0}}, -1}};
    a.motionParameter = "Forward";
}

void BM_AnimatorFrame(benchmark::State& state) {
    World world;
    world.setActiveScene(world.createScene("bench", 1));
    for (int64_t i = 0; i < state.range(0); ++i) {
        SceneObject& o = world.createObject("Figure");
        o.addComponent<BenchSink>();
        walkers(o.addComponent<Animator>());
    }
    // One untimed frame keeps first-frame work for new figures out of the measurement.
    world.runFrame(1.0 / 60);
    for (auto _ : state)
        world.runFrame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorFrame)->Arg(1000)->Arg(10000);

struct Hud {
    World world;
    BenchSink* sink = nullptr;
    Slider* slider = nullptr;
    Button* button = nullptr;
    Hud() {
        world.setActiveScene(world.createScene("bench", 1));
        SceneObject& manager = world.createObject("Manager");
        sink = &manager.addComponent<BenchSink>();
        slider = &world.createObject("Speed").addComponent<Slider>();
        slider->setMaxValue(30);
        slider->onValueChanged.emplace_back(&manager, "BenchSink", "Set");
        button = &world.createObject("Door").addComponent<Button>();
        button->onClick.emplace_back(&manager, "BenchSink", "Step", Value(1));
        // Resolved during setup, so this work stays outside the timed loops.
        slider->onValueChanged.back().resolve();
        button->onClick.back().resolve();
    }
};

void BM_SliderSetValue(benchmark::State& state) {
    Hud hud;
    float v = 0;
    for (auto _ : state) {
        // Runs 0.5, 1.0, up to 30, then 0 again, so successive calls never repeat a value; the
        // limit matches the slider's maximum set in Hud.
        v = v >= 30 ? 0 : v + 0.5f;
        hud.slider->setValue(v);
    }
    benchmark::DoNotOptimize(hud.sink->last);
}
BENCHMARK(BM_SliderSetValue);

void BM_ButtonClick(benchmark::State& state) {
    Hud hud;
    for (auto _ : state)
        hud.button->click();
    benchmark::DoNotOptimize(hud.sink->steps);
}
BENCHMARK(BM_ButtonClick);

}  // namespace
}  // namespace cb
