#include "app/validate.h"

#include <string>
#include <string_view>

#include "app/content_checks.h"
#include "platform/core/log.h"
#include "platform/scenes/build_list.h"
#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_manager.h"

namespace cb::app {

namespace {

// One problem, one line: names in the data may hold newlines or terminal controls, which
// would otherwise forge report lines of their own; they are shown escaped.
std::string oneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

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
        out << oneLine(p.toString()) << '\n';
    if (problems.empty()) {
        out << "ok: no problems in " << dataDir << '\n';
        return 0;
    }
    out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " in " << dataDir
        << '\n';
    return 1;
}

}  // namespace cb::app
