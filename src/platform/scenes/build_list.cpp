/*
 * Reads the build list into entries, or reports why it cannot. readBuildList parses the file and
 * passes each array element to readEntry with its position; the set of names is shared by those
 * calls, so a name repeated in a later entry is noticed. readEntry goes on after a fault to report
 * the others, and appends only an entry without one. The problem count before and after decides
 * the result, so problems already in the caller's list do not count against it.
 */
#include "platform/scenes/build_list.h"

#include <set>

#include "platform/scenes/scene_source.h"

namespace cb {

namespace {

using Json = nlohmann::json;

void readEntry(const Json& j, size_t position, const DataDir& dir, std::vector<BuildEntry>& out,
               std::set<std::string, std::less<>>& names, SceneProblems& problems) {
    const std::string file(kBuildListFile);
    const std::string at = std::string(1, '/').append(std::to_string(position));
    auto problem = [&](const std::string& pointer, std::string message) {
        problems.push_back({file, pointer, std::move(message)});
    };
    if (!j.is_object())
        return problem(at, "expected an object with \"index\", \"name\" and \"file\"");
    BuildEntry entry;
    bool ok = true;
    for (const auto& [key, value] : j.items()) {
        std::string keyAt = at;
        appendPointerKey(keyAt, key);
        if (key == "index") {
            // The index must equal the entry's place in the array: the third entry has to say 2.
            if (!value.is_number_integer()) {
                problem(keyAt, "expected an integer");
                ok = false;
            } else if (value.get<int64_t>() != static_cast<int64_t>(position)) {
                problem(keyAt, "expected " + std::to_string(position) +
                                   " (indices run from 0 in the order of the list)");
                ok = false;
            } else {
                entry.index = static_cast<int>(position);
            }
        } else if (key == "name") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                problem(keyAt, "expected a non-empty scene name");
                ok = false;
            } else {
                entry.name = value.get<std::string>();
                // Checks and records in one step: the second part of insert's result is false when
                // the name is already in the set.
                if (!names.insert(entry.name).second) {
                    problem(keyAt,
                            "the name \"" + entry.name + "\" is used twice; expected unique names");
                    ok = false;
                }
            }
        } else if (key == "file") {
            std::string why;
            if (!value.is_string()) {
                problem(keyAt, "expected a file name (a string)");
                ok = false;
            } else if (!dir.resolve(value.get<std::string>(), &why)) {
                problem(keyAt, why);
                ok = false;
            } else {
                // Keeps the name as written; the path from resolve served only as a check.
                entry.file = value.get<std::string>();
            }
        } else {
            problem(keyAt, "unknown key \"" + key + "\"; expected \"index\", \"name\" or \"file\"");
            ok = false;
        }
    }
    // The loop above sees only the keys that are present, so absent ones need a pass of their own.
    for (const char* required : {"index", "name", "file"}) {
        if (!j.contains(required)) {
            problem(at, std::string("missing \"") + required +
                            "\"; expected \"index\", \"name\" and \"file\"");
            ok = false;
        }
    }
    if (ok)
        out.push_back(std::move(entry));
}

}  // namespace

bool readBuildList(const DataDir& dir, std::vector<BuildEntry>& out, SceneProblems& problems) {
    out.clear();
    const std::string file(kBuildListFile);
    const size_t before = problems.size();
    std::string text;
    std::string why;
    std::string pointer;
    Json j;
    // When the read itself fails, pointer is still empty and the problem names the file as a
    // whole.
    if (!dir.read(file, text, &why) || !parseJson(text, j, why, &pointer)) {
        problems.push_back({file, pointer, why});
        return false;
    }
    if (!j.is_array()) {
        problems.push_back(
            {file, "", "expected an array of {\"index\", \"name\", \"file\"} entries"});
        return false;
    }
    std::set<std::string, std::less<>> names;
    for (size_t i = 0; i < j.size(); ++i)
        readEntry(j[i], i, dir, out, names, problems);
    if (problems.size() != before) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace cb
