// A FieldContext for tests: records failures with their JSON path, keeps named assets,
// and resolves deferred object paths against a world when asked.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/field_codec.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb::testing {

class FieldStub : public FieldContext {
  public:
    std::vector<std::string> failures;  // "path: expected"
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets;

    void fail(std::string_view expected) override {
        failures.push_back(where() + ": " + std::string(expected));
    }
    void push(std::string_view key) override { path_.push_back("/" + std::string(key)); }
    void push(size_t index) override { path_.push_back("/" + std::to_string(index)); }
    void pop() override { path_.pop_back(); }
    void defer(std::string path, std::function<std::string(SceneObject*)> assign) override {
        deferred_.push_back({where(), std::move(path), std::move(assign)});
    }
    std::shared_ptr<Asset> asset(std::string_view name) override {
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second;
    }

    // Runs the deferred references; a missing object is handed over as nullptr.
    void resolve(World& world) {
        for (auto& d : deferred_) {
            const std::string expected = d.assign(world.findPath(d.target));
            if (!expected.empty())
                failures.push_back(d.at + ": " + expected);
        }
        deferred_.clear();
    }

    // Reads `fields` ({"name": value, ...}) into `c` through its registered type.
    void load(Component& c, const nlohmann::json& fields) {
        for (const auto& [key, value] : fields.items()) {
            push(key);
            if (const FieldInfo* f = c.type() ? c.type()->field(key) : nullptr) {
                f->read(c, value, *this);
            } else {
                fail("a registered field");
            }
            pop();
        }
    }

  private:
    struct Deferred {
        std::string at;
        std::string target;
        std::function<std::string(SceneObject*)> assign;
    };
    std::string where() const {
        std::string s;
        for (const auto& p : path_)
            s += p;
        return s.empty() ? "/" : s;
    }
    std::vector<std::string> path_;
    std::vector<Deferred> deferred_;
};

}  // namespace cb::testing
