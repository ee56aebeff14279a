// A world with one scene "Canvas/Manager" holding a Receiver whose operations record calls.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../render/field_stub.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/binding.h"

namespace cb::testing {

class Receiver : public Component {
  public:
    std::vector<std::string> calls;
    std::vector<Binding>* clearOnHit = nullptr;  // a list that Hit() empties, as a handler might

    void Hit() {
        calls.push_back("Hit");
        if (clearOnHit)
            clearOnHit->clear();
    }
    void Take(int v) { calls.push_back("Take " + std::to_string(v)); }
    void Scale(float v) { calls.push_back("Scale " + Value(v).toString()); }
    void Name(std::string s) { calls.push_back("Name " + s); }
    void Flag(bool b) { calls.push_back(b ? "Flag true" : "Flag false"); }
    void Boom() { throw std::runtime_error("boom"); }
};

// Registered, but never put on "Canvas/Manager".
class Bystander : public Component {};

struct UiTest : ::testing::Test {
    LogCapture log;  // outlives the world, which may log while tearing down
    World world;
    SceneObject* canvas = nullptr;
    SceneObject* manager = nullptr;
    Receiver* receiver = nullptr;

    UiTest() {
        world.setActiveScene(world.createScene("ui", 1));
        canvas = &world.createObject("Canvas");
        manager = &world.createObject("Manager", canvas);
        receiver = &manager->addComponent<Receiver>();
    }

    static nlohmann::json to(const std::string& op) {
        return {{"target", "Canvas/Manager"}, {"component", "Receiver"}, {"op", op}};
    }
    static nlohmann::json to(const std::string& op, const nlohmann::json& arg) {
        nlohmann::json j = to(op);
        j["arg"] = arg;
        return j;
    }

    // Reads `fields` into `c` as a scene load would, and expects no failure.
    void load(Component& c, const nlohmann::json& fields) {
        FieldStub ctx;
        ctx.load(c, fields);
        ctx.resolve(world);
        EXPECT_EQ(ctx.failures, std::vector<std::string>{}) << fields.dump();
    }

    void frame() { world.runFrame(1.0 / 60); }
};

}  // namespace cb::testing
