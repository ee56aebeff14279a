// Shared pieces of the scene loading tests: a throw-away data folder that tests write
// their files into, a world, and small registered components and assets that record
// what happens to them.
#pragma once

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/asset_registry.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_loader.h"
#include "platform/scenes/scene_problem.h"

namespace cb::test {

// Lifecycle lines "<object>.<callback>" of the running test.
inline std::vector<std::string>* gTrace = nullptr;

inline void record(const Component& c, const char* what) {
    if (gTrace)
        gTrace->push_back(c.object().name() + "." + what);
}

class ProbeTexture : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override { return "ProbeTexture"; }
    int width = 0;
};

class ProbeMaterial : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override { return "ProbeMaterial"; }
    std::shared_ptr<ProbeTexture> mainTexture;
    Vec2 offset;
};

class Marker : public Component {};

// A component with a field of every kind the loader deals in.
class Probe : public Component {
  public:
    int count = 0;
    float speed = 0;
    std::string label;
    std::vector<int> levels;
    Ref<SceneObject> target;
    Ref<Marker> marker;
    std::vector<Ref<SceneObject>> targets;
    std::shared_ptr<ProbeTexture> texture;
    std::shared_ptr<ProbeMaterial> material;
    std::thread::id createdOn;

    void onCreate() override {
        createdOn = std::this_thread::get_id();
        record(*this, "create");
    }
    void onEnable() override { record(*this, "enable"); }
    void onStart() override { record(*this, "start"); }
    void onDisable() override { record(*this, "disable"); }
    void onDestroy() override { record(*this, "destroy"); }
};

// A component whose creation marks its object to survive loads, as a game marker would.
class Survivor : public Component {
  public:
    void onCreate() override { world().keepAcrossLoads(object()); }
};

// A data folder under the system's temporary folder, removed afterwards.
class TempData {
  public:
    TempData() {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("cb_scenes_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempData() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempData(const TempData&) = delete;
    TempData& operator=(const TempData&) = delete;

    const std::filesystem::path& root() const { return root_; }
    void write(const std::string& name, const std::string& text) const {
        const auto path = root_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

  private:
    std::filesystem::path root_;
};

struct SceneTest : ::testing::Test {
    std::vector<std::string> trace;
    TempData data;
    std::unique_ptr<World> world = std::make_unique<World>();

    SceneTest() { gTrace = &trace; }
    ~SceneTest() override {
        world.reset();
        gTrace = nullptr;
    }

    // Writes `text` as `file` and loads it at once; the problems as "file: /ptr: message".
    std::vector<std::string> load(const std::string& text, const std::string& file = "scene.json") {
        data.write(file, text);
        return loadFile(file);
    }
    std::vector<std::string> loadFile(const std::string& file) {
        std::vector<std::string> out;
        for (const auto& p : loadSceneFile(*world, DataDir(data.root()), file))
            out.push_back(p.toString());
        return out;
    }
    SceneObject* find(std::string_view path) const { return world->findPath(path); }
    template <class T>
    T* componentAt(std::string_view path) const {
        SceneObject* o = find(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world->runFrame(1.0 / 60);
    }
};

}  // namespace cb::test
