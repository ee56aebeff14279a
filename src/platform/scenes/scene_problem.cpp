/*
 * Turns a scene problem into one line of text and extends its JSON pointer.
 */
#include "platform/scenes/scene_problem.h"

namespace cb {

std::string SceneProblem::toString() const {
    return file + ": " + (pointer.empty() ? "/" : pointer) + ": " + message;
}

void appendPointerKey(std::string& pointer, std::string_view key) {
    pointer += '/';
    for (char c : key) {
        // The key "a/b~" is appended as "/a~1b~0".
        if (c == '~') {
            pointer += "~0";
        } else if (c == '/') {
            pointer += "~1";
        } else {
            pointer += c;
        }
    }
}

}  // namespace cb
