// A problem found in scene data: the file, the JSON pointer into it and what was
// expected there. Loading collects every problem of a scene before it gives up, so a
// data author sees the whole list at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cb {

struct SceneProblem {
    std::string file;     // as named in the data, relative to the data folder
    std::string pointer;  // JSON pointer, e.g. "/objects/3/components/0/levelTime"; "" = whole file
    std::string message;  // what is wrong and what was expected

    // "file: /pointer: message" (the pointer shown as "/" for the whole file).
    std::string toString() const;
    friend bool operator==(const SceneProblem&, const SceneProblem&) = default;
};

using SceneProblems = std::vector<SceneProblem>;

// Appends `pointer` + "/" + `key`, escaped the JSON pointer way ("~" -> "~0", "/" -> "~1").
void appendPointerKey(std::string& pointer, std::string_view key);

}  // namespace cb
