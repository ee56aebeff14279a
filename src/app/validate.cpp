#include "app/validate.h"

#include "app/content_checks.h"
#include "platform/core/log.h"
#include "platform/scenes/build_list.h"
#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_manager.h"

namespace cb::app {

int validateData(const std::string& dataDir, std::ostream& out) {
    // Lines the loaders log while building go to the report, not to stderr.
    LogCapture quiet;
    std::vector<SceneFacts> facts;
    SceneProblems problems = validateScenes(
        dataDir, [&](const BuildEntry& entry, const std::vector<SceneObject*>& roots,
                     SceneProblems& found) { facts.push_back(checkScene(entry, roots, found)); });
    // The flow is judged only when every scene could be built.
    std::vector<BuildEntry> list;
    SceneProblems listProblems;
    if (readBuildList(DataDir(dataDir), list, listProblems) && facts.size() == list.size())
        checkFlow(list, facts, problems);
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
