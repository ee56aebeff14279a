// Shared pieces of the selection-screen tests: a game world on the scene list of
// tests/progress/screens/data (boot with the navigation and host objects, main menu,
// vehicle shop, level select, loading, bicycles, mode selection and a row of 14 level
// cards), and small readers for what the player sees.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text_label.h"
#include "platform/ui/ui_focus.h"
#include "shell/SceneController.h"
#include "shell/game_world.h"
#include "support/scene_lookup.h"

namespace cb::screenstest {

// Build indices of tests/progress/screens/data/build.json.
enum SceneIndex {
    kBoot = 0,
    kMainMenu = 1,
    kVehicleShop = 2,
    kLevelSelect = 3,
    kLoading = 4,
    kBicycles = 5,
    kModeSelection = 6,
    kLongRow = 7,
};

struct ScreenTest : ::testing::Test {
    LogCapture log;  // outlives the world, which may log while tearing down
    gametest::GameWorld game{gametest::testData("progress/screens")};

    ScreenTest() {
        UiFocus::clear();
        game.open(kBoot);
    }
    ~ScreenTest() override { UiFocus::clear(); }

    // Opens `scene` and runs its first frame, in which the screen starts. Log lines and
    // host calls from before are dropped.
    void open(int scene) {
        log.clear();
        game.host.clear();
        game.open(scene);
        ASSERT_EQ(game.active(), scene);
    }

    SceneObject& at(std::string_view path) const { return support::objectAt(*game.world, path); }
    bool shown(std::string_view path) const { return at(path).activeInHierarchy(); }
    template <class T>
    T& component(std::string_view path) const {
        return support::componentAt<T>(*game.world, path);
    }
    std::string text(std::string_view path) const { return component<TextLabel>(path).text; }
    float fill(std::string_view path) const { return component<Image>(path).fillAmount(); }
    bool click(std::string_view path) { return component<Button>(path).click(); }

    SettingsStore& store() const { return *game.store; }
    std::optional<int> stored(std::string_view key) const {
        if (!game.store->hasKey(key))
            return std::nullopt;
        return game.store->getInt(key);
    }
    SceneController& navigation() const { return *SceneController::instance; }

    // The problems the registered data check of `c` finds.
    static std::vector<std::string> problemsOf(const Component& c) {
        std::vector<std::string> problems;
        if (c.type() && c.type()->check())
            c.type()->check()(c, problems);
        return problems;
    }
    static bool mentions(const std::vector<std::string>& problems, std::string_view text) {
        for (const std::string& p : problems) {
            if (p.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    int warnings(std::string_view text) const {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.level == LogLevel::Warning && line.message.find(text) != std::string::npos;
        return n;
    }
};

}  // namespace cb::screenstest
