#include "app/validate.h"

#include "platform/core/log.h"
#include "platform/scenes/scene_manager.h"

namespace cb::app {

int validateData(const std::string& dataDir, std::ostream& out) {
    // Lines the loaders log while building go to the report, not to stderr.
    LogCapture quiet;
    const SceneProblems problems = validateScenes(dataDir);
    for (const SceneProblem& p : problems)
        out << p.toString() << '\n';
    if (problems.empty()) {
        out << "ok: no problems in " << dataDir << '\n';
        return 0;
    }
    out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " in " << dataDir
        << '\n';
    return 1;
}

}  // namespace cb::app
