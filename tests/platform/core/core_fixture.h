// Shared pieces of the core tests: a world with one active scene, a probe component that
// records its callbacks into a trace and runs hooks from them, and frame stepping.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb::test {

using Trace = std::vector<std::string>;

// The trace of the running test; probes write "<label>.<callback>" lines into it.
inline Trace* gTrace = nullptr;

inline void record(const std::string& line) {
    if (gTrace)
        gTrace->push_back(line);
}

enum class Hook { Create, Enable, Start, Update, LateUpdate, Gui, Disable, Destroy, Count };

// Records every callback; a test may hang an action on any of them.
class Probe : public Component {
  public:
    explicit Probe(std::string name = "p") : label(std::move(name)) {}
    std::string label;
    std::array<std::function<void(Probe&)>, static_cast<size_t>(Hook::Count)> hooks;
    int pings = 0;

    Probe& on(Hook h, std::function<void(Probe&)> f) {
        hooks[static_cast<size_t>(h)] = std::move(f);
        return *this;
    }
    void onCreate() override { hit(Hook::Create, "create"); }
    void onEnable() override { hit(Hook::Enable, "enable"); }
    void onStart() override { hit(Hook::Start, "start"); }
    void onUpdate() override { hit(Hook::Update, "update"); }
    void onLateUpdate() override { hit(Hook::LateUpdate, "late"); }
    void onGui() override { hit(Hook::Gui, "gui"); }
    void onDisable() override { hit(Hook::Disable, "disable"); }
    void onDestroy() override { hit(Hook::Destroy, "destroy"); }

    void Ping() {
        ++pings;
        record(label + ".ping");
    }
    void Pong() { record(label + ".pong"); }
    // Schedules Pong at once, from inside a delayed call.
    void Chain() {
        record(label + ".chain");
        invoke("Pong", 0);
    }
    void Take(int) {}
    void Fail() { throw std::runtime_error("ping failed"); }

  private:
    void hit(Hook h, const char* what) {
        record(label + "." + what);
        if (auto& f = hooks[static_cast<size_t>(h)])
            f(*this);
    }
};

// Lifecycle callbacks only: never scheduled per frame.
class QuietProbe : public Component {
  public:
    explicit QuietProbe(std::string name = "q") : label(std::move(name)) {}
    std::string label;
    void onCreate() override { record(label + ".create"); }
    void onEnable() override { record(label + ".enable"); }
    void onStart() override { record(label + ".start"); }
    void onDisable() override { record(label + ".disable"); }
    void onDestroy() override { record(label + ".destroy"); }
};

// Records failures as "path: expected" and resolves deferred references on demand.
class TestContext : public FieldContext {
  public:
    std::vector<std::string> failures;
    std::vector<std::pair<std::string, std::function<std::string(SceneObject*)>>> deferred;
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets;

    void fail(std::string_view expected) override {
        failures.push_back(pathText() + ": " + std::string(expected));
    }
    void push(std::string_view key) override { path_.push_back(std::string(key)); }
    void push(size_t index) override { path_.push_back("[" + std::to_string(index) + "]"); }
    void pop() override { path_.pop_back(); }
    void defer(std::string path, std::function<std::string(SceneObject*)> assign) override {
        deferred.emplace_back(std::move(path), std::move(assign));
    }
    std::shared_ptr<Asset> asset(std::string_view name) override {
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second;
    }
    // Resolves every deferred reference through `world`.
    void resolve(World& world) {
        for (auto& [path, assign] : deferred) {
            const std::string problem = assign(world.findPath(path));
            if (!problem.empty())
                failures.push_back(path + ": " + problem);
        }
        deferred.clear();
    }

  private:
    std::string pathText() const {
        std::string out = "$";
        for (const auto& p : path_)
            out += p.starts_with("[") ? p : "." + p;
        return out;
    }
    std::vector<std::string> path_;
};

struct CoreTest : ::testing::Test {
    Trace trace;
    std::unique_ptr<World> world = std::make_unique<World>();
    int sceneHandle = 0;

    CoreTest() {
        gTrace = &trace;
        sceneHandle = world->createScene("test", 1);
        world->setActiveScene(sceneHandle);
    }
    ~CoreTest() override {
        world.reset();  // teardown still calls back into the trace
        gTrace = nullptr;
    }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i)
            world->runFrame(dt);
    }
    SceneObject& make(const std::string& name, SceneObject* parent = nullptr, bool active = true) {
        return world->createObject(name, parent, active);
    }
    Probe& probe(SceneObject& o, const std::string& label) { return o.addComponent<Probe>(label); }
    // The trace lines that mention `label`, in order.
    Trace linesOf(const std::string& label) const {
        Trace out;
        for (const auto& l : trace) {
            if (l.rfind(label + ".", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
    // Lines other than per-frame ones (update, late, gui).
    Trace lifecycle() const {
        Trace out;
        for (const auto& l : trace) {
            const bool perFrame =
                l.ends_with(".update") || l.ends_with(".late") || l.ends_with(".gui");
            if (!perFrame)
                out.push_back(l);
        }
        return out;
    }
};

}  // namespace cb::test
