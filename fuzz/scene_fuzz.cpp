// The scene loader on arbitrary data: a scene file, a file it may import and a build
// list, read, parsed and built (in a scratch world, without a callback) the way
// `citybus validate` does. Any outcome but a crash, a hang or a blown memory limit is
// fine; problems are the expected answer to bad data.
//
// Input: the three files' bytes separated by NUL bytes (no JSON text holds one):
//     scene.json \0 lib.json \0 build.json
// An empty build list part stands for [{"index": 0, "name": "Fuzz", "file": "scene.json"}].
// The game's templates are in the folder too, so seeds made from data/ import them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "platform/scenes/scene_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultBuildList =
    R"([{"index": 0, "name": "Fuzz", "file": "scene.json"}])";

const fs::path& dataDir() {
    static const fs::path dir = [] {
        const fs::path d = cb::fuzz::scratchDir("scene");
        std::error_code ec;
        fs::copy(fs::path(CITYBUS_SOURCE_DIR) / "data/templates", d / "templates",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cb::fuzz::SilentLog silent;
    static cb::ScopedLogSink sink(silent);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const size_t end = rest.find('\0');
        part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const fs::path& dir = dataDir();
    cb::fuzz::writeFile(dir / "scene.json", parts[0]);
    cb::fuzz::writeFile(dir / "lib.json", parts[1]);
    cb::fuzz::writeFile(dir / "build.json", parts[2].empty() ? kDefaultBuildList : parts[2]);
    const cb::SceneProblems problems = cb::validateScenes(dir);
    (void)problems;
    return 0;
}
