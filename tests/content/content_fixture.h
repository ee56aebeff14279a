// Helpers for the tests of the shipped data: where it lives, copies of it to break, and
// reading its scene files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace cb::content_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline fs::path sourceDir() {
    return CITYBUS_SOURCE_DIR;
}

inline fs::path shippedData() {
    return sourceDir() / "data";
}

inline Json readJson(const fs::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

inline void writeJson(const fs::path& file, const Json& j) {
    std::ofstream(file) << j.dump(1);
}

// A fresh folder under the temp directory, removed again with the object.
class TempDir {
  public:
    explicit TempDir(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("citybus_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The first object (depth first, from the scene's roots) named `name`; nullptr if none.
inline Json* findObject(Json& node, const std::string& name) {
    if (node.is_object()) {
        if (node.value("name", "") == name &&
            (node.contains("components") || node.contains("children") || node.contains("template")))
            return &node;
        for (const char* key : {"objects", "children"}) {
            if (node.contains(key)) {
                for (Json& child : node[key]) {
                    if (Json* found = findObject(child, name))
                        return found;
                }
            }
        }
    }
    return nullptr;
}

// The object at a slash-separated path of names from a root of the scene (or from the
// children of an object).
inline Json* findPath(Json& scene, const std::string& path) {
    const char* below = scene.contains("objects") ? "objects" : "children";
    if (!scene.contains(below))
        return nullptr;
    Json* level = &scene[below];
    Json* found = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash - start);
        found = nullptr;
        for (Json& o : *level) {
            if (o.value("name", "") == name) {
                found = &o;
                break;
            }
        }
        if (!found || slash == std::string::npos)
            return found;
        if (!found->contains("children"))
            return nullptr;
        level = &(*found)["children"];
        start = slash + 1;
    }
    return found;
}

// The first component of `type` on the object.
inline Json* component(Json& object, const std::string& type) {
    if (!object.contains("components"))
        return nullptr;
    for (Json& c : object["components"]) {
        if (c.value("type", "") == type)
            return &c;
    }
    return nullptr;
}

}  // namespace cb::content_test
