// The build list, data/build.json: which scene file sits at which build index.
//
//     [{"index": 0, "name": "Splash", "file": "scenes/splash.json"}, ...]
//
// Indices run 0..n-1 in order, names are unique, and files are named relative to the
// data folder without leaving it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_problem.h"

namespace cb {

struct BuildEntry {
    int index = 0;
    std::string name;
    std::string file;
};

inline constexpr std::string_view kBuildListFile = "build.json";

// Reads the build list. Every problem is reported; any problem leaves `out` empty,
// so a half-valid list is never used.
bool readBuildList(const DataDir& dir, std::vector<BuildEntry>& out, SceneProblems& problems);

}  // namespace cb
