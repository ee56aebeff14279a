// Building a scene of 10 000 objects from already parsed data: expansion, object and
// component creation, field reading, reference resolution and activation. The target
// is under 100 ms. Parsing the same scene's text is measured alongside. Neither reads a
// file: the shipped gameplay scene is loaded from its files at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine.h"
#include "platform/core/log.h"
#include "platform/scenes/scene_manager.h"
#include "platform/scenes/scene_source.h"

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/scenes/scene_loader.h"

namespace cb {
namespace {

class SceneBenchRider : public Component {
  public:
    int seat = 0;
    float speed = 0;
    std::string label;
    Ref<SceneObject> stop;
    Ref<SceneObject> body;
};

CB_REGISTER_COMPONENT(SceneBenchRider, b) {
    b.field("seat", &SceneBenchRider::seat);
    b.field("speed", &SceneBenchRider::speed);
    b.field("label", &SceneBenchRider::label);
    b.field("stop", &SceneBenchRider::stop);
    b.field("body", &SceneBenchRider::body);
}

// 100 stops, each with 49 riders (half of them template instances) and their bodies:
// 100 * (1 + 49 * 2) + 100 = 10 000 objects.
nlohmann::json makeScene() {
    using Json = nlohmann::json;
    Json rider = {{"name", "Rider"},
                  {"components", Json::array({{{"type", "SceneBenchRider"},
                                               {"seat", 1},
                                               {"speed", 1.5},
                                               {"label", "rider"},
                                               {"body", "./Body"}}})},
                  {"children", Json::array({{{"name", "Body"}, {"position", {0, 1, 0}}}})}};
    Json objects = Json::array();
    for (int s = 0; s < 100; ++s) {
        const std::string stop = "Stop" + std::to_string(s);
        Json riders = Json::array();
        for (int r = 0; r < 49; ++r) {
            const std::string name = "Rider" + std::to_string(r);
            if (r % 2 == 0) {
                riders.push_back(
                    {{"template", "Rider"},
                     {"name", name},
                     {"position", {r, 0, 0}},
                     {"set", {{"SceneBenchRider.seat", r}, {"SceneBenchRider.stop", stop}}}});
            } else {
                Json copy = rider;
                copy["name"] = name;
                copy["position"] = {r, 0, 0};
                copy["components"][0]["stop"] = stop;
                riders.push_back(std::move(copy));
            }
        }
        objects.push_back({{"name", stop}, {"tag", "Stop"}, {"children", std::move(riders)}});
        objects.push_back({{"name", stop + "Sign"}});
    }
    return {{"name", "Bench"}, {"templates", {{"Rider", rider}}}, {"objects", std::move(objects)}};
}

void BM_BuildSceneOf10kObjects(benchmark::State& state) {
    ParsedScene parsed;
    parsed.file = "bench.json";
    auto file = std::make_shared<SourceFile>();
    file->name = parsed.file;
    file->json = makeScene();
    parsed.scene = file;
    World world;
    size_t objects = 0;
    for (auto _ : state) {
        StagedScene staged;
        SceneProblems problems;
        if (!stageScene(world, parsed, {"Bench", 1}, staged, problems)) {
            state.SkipWithError(problems.empty() ? "staging failed"
                                                 : problems[0].toString().c_str());
            break;
        }
        activateStagedScene(world, staged);
        state.PauseTiming();
        objects = 0;
        for (const auto& root : world.scene(staged.handle)->roots) {
            std::vector<SceneBenchRider*> riders;
            root->getComponentsInChildren(riders);
            objects += 1 + riders.size() * 2;
        }
        world.unloadScene(staged.handle);
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildSceneOf10kObjects)->Unit(benchmark::kMillisecond);

// The part a background load does on its worker thread, for comparison.
void BM_ParseSceneOf10kObjects(benchmark::State& state) {
    const std::string text = makeScene().dump();
    for (auto _ : state) {
        nlohmann::json j;
        std::string why;
        if (!parseJson(text, j, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSceneOf10kObjects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cb

// The shipped gameplay scene from its files: a new engine reads the build list, then the
// scene file and its imports are read and parsed, built, activated and run to the end of
// the first frame in which the scene is active. Against it, reading and parsing the same
// files alone (what a background load does on its worker thread).
namespace cb {
namespace {

class NoLog : public LogSink {
  public:
    void write(LogLevel, std::string_view) override {}
};

std::string benchDataDir() {
    const char* env = std::getenv("CITYBUS_DATA");
    return env ? env : "data";
}

constexpr int kGameplayScene = 5;

void BM_LoadGameplaySceneFromFilesToFirstFrame(benchmark::State& state) {
    if (!std::filesystem::exists(std::filesystem::path(benchDataDir()) / "build.json")) {
        state.SkipWithError("no data folder: run from the repository's root or set CITYBUS_DATA");
        return;
    }
    NoLog quiet;
    ScopedLogSink sink(quiet);
    size_t objects = 0;
    for (auto _ : state) {
        app::EngineConfig config;
        config.dataDir = benchDataDir();
        config.storePath = ":memory:";
        config.framePacedLoads = true;
        app::Engine engine(config);
        engine.scenes().loadScene(kGameplayScene);
        for (int i = 0; i < 4 && engine.scenes().activeSceneBuildIndex() != kGameplayScene; ++i)
            engine.frame();
        if (engine.scenes().activeSceneBuildIndex() != kGameplayScene) {
            state.SkipWithError("the gameplay scene did not load");
            break;
        }
        state.PauseTiming();
        objects = 0;
        const World::SceneInfo* scene = engine.world().scene(engine.world().activeScene());
        std::vector<const SceneObject*> stack;
        for (const auto& root : scene->roots)
            stack.push_back(root.get());
        while (!stack.empty()) {
            const SceneObject* o = stack.back();
            stack.pop_back();
            ++objects;
            for (const auto& c : o->children())
                stack.push_back(c.get());
        }
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadGameplaySceneFromFilesToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ReadAndParseGameplaySceneFiles(benchmark::State& state) {
    const DataDir dir{std::filesystem::path(benchDataDir())};
    if (!std::filesystem::exists(dir.root() / "build.json")) {
        state.SkipWithError("no data folder: run from the repository's root or set CITYBUS_DATA");
        return;
    }
    size_t files = 0;
    for (auto _ : state) {
        const ParsedScene parsed = parseScene(dir, "scenes/gameplay.json");
        if (!parsed.problems.empty() || !parsed.scene) {
            state.SkipWithError("the gameplay scene's files do not parse");
            break;
        }
        files = 1 + parsed.imports.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ReadAndParseGameplaySceneFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cb
