// The autopilot playing the shipped game: all twelve levels from a fresh store, menus and
// loading included. Target: under 5 s of wall time in a release build. Run from the
// repository's root (the data folder is "data", or $CITYBUS_DATA).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/autopilot.h"

namespace {

void BM_AutoplayTwelveLevels(benchmark::State& state) {
    const char* env = std::getenv("CITYBUS_DATA");
    cb::app::AutopilotOptions options;
    options.dataDir = env ? env : "data";
    if (!std::filesystem::exists(std::filesystem::path(options.dataDir) / "build.json")) {
        state.SkipWithError("no data folder: run from the repository's root or set CITYBUS_DATA");
        return;
    }
    int64_t frames = 0;
    bool completed = true;
    for (auto _ : state) {
        const cb::app::AutopilotReport report = cb::app::runAutopilot(options);
        frames = report.frames;
        completed = completed && report.allCompleted();
    }
    if (!completed)
        state.SkipWithError("the autopilot did not complete every level");
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AutoplayTwelveLevels)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
