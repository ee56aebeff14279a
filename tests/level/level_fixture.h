// Shared pieces of the level-play tests: a world with the services the game uses, the
// scene list of tests/level/data (boot, menu, loading, gameplay and variants), and small
// stand-ins for the vehicle's doors and the vehicle camera.
//
// Frames last 0.25 s, so game times are exact binary fractions and a test can stand at
// 25.0 s, 89.25 s and so on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "level/StarController.h"
#include "level/Timer.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "platform/render/render_settings.h"
#include "platform/scenes/scene_manager.h"
#include "platform/store/settings_store.h"
#include "platform/ui/button.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "progress/StoreKeys.h"
#include "shell/SceneController.h"
#include "shell/game_world.h"

namespace cb::test {

// The vehicle's door operations, as the level HUD reaches them by name.
class DoorsStandIn : public Component {
  public:
    int opens = 0;
    int closes = 0;
    void OpenTrainDoors() { ++opens; }
    // Like the vehicle: shows the open button again and closes the current task.
    void CloseTrainDoors() {
        ++closes;
        if (LevelsUIManager::instance)
            LevelsUIManager::instance->OpenDoorButton->setActive(true);
        GameController::instance->m_levelController->ChangeTask();
    }
};

inline constexpr double kFrameSeconds = 0.25;

// Build indices of tests/level/data/build.json.
enum SceneIndex {
    kBoot = 0,
    kMenu = 1,
    kLoading = 2,
    kGameplay = 3,
    kShortTables = 4,
    kTwoManagers = 5,
};

inline std::string levelDataDir() {
    return std::string(CITYBUS_SOURCE_DIR) + "/tests/level/data";
}

struct LevelTest : ::testing::Test, gametest::CapturedLog, gametest::GameWorld {
    LevelTest() : GameWorld(levelDataDir(), kFrameSeconds) {
        scenes->loadScene(kBoot);
        frame();
    }

    // Loads `scene` with `level` chosen and runs its first frame (the level starts);
    // game time since the load is then 0. Log lines and host calls from before are dropped.
    void play(int level, int scene = kGameplay) {
        log.clear();
        host.clear();
        world->clock().setTimeScale(1);  // as every way out of a level leaves it
        SceneController::instance->currentLevel = level;
        ASSERT_TRUE(scenes->loadScene(scene));
        frame();
        ASSERT_EQ(scenes->activeSceneBuildIndex(), scene);
    }
    // Runs frames until `seconds` of game time since the scene loaded; stops (and fails)
    // when the game stands still before that.
    void runUntil(double seconds) {
        while (now() + 1e-9 < seconds) {
            ASSERT_GT(timeScale(), 0) << "the game stands still at " << now() << " s";
            frame();
        }
    }
    double now() const { return world->clock().timeSinceSceneLoad(); }
    float timeScale() const { return world->clock().timeScale(); }

    SceneObject* at(std::string_view path) const { return world->findPath(path); }
    bool shown(std::string_view path) const {
        SceneObject* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    std::string text(std::string_view path) const {
        SceneObject* o = at(path);
        TextLabel* label = o ? o->getComponent<TextLabel>() : nullptr;
        EXPECT_NE(label, nullptr) << path;
        return label ? label->text : std::string();
    }
    bool click(std::string_view path) {
        SceneObject* o = at(path);
        Button* button = o ? o->getComponent<Button>() : nullptr;
        EXPECT_NE(button, nullptr) << path;
        return button && button->click();
    }
    // A click as the player's input of the next frame; whether the button took it.
    bool clickInFrame(std::string_view path) {
        bool taken = false;
        frameWithInput([&] { taken = click(path); });
        return taken;
    }
    template <class T>
    T& component(std::string_view path) const {
        SceneObject* o = at(path);
        T* c = o ? o->getComponent<T>() : nullptr;
        if (!c)
            throw std::runtime_error("no such component at " + std::string(path));
        return *c;
    }

    LevelsController& levels() const { return component<LevelsController>("Game/Levels"); }
    LevelsUIManager& ui() const { return *LevelsUIManager::instance; }
    Timer& timer() const { return component<Timer>("Canvas/HUD/Timer"); }
    StarController& stars() const { return component<StarController>("Game/Stars"); }

    // Closes tasks until the level is complete.
    void completeLevel() {
        for (int guard = 0; guard < 100 && !levels().m_level.areAllTasksComplete(); ++guard) {
            levels().ChangeTask();
        }
        ASSERT_TRUE(levels().m_level.areAllTasksComplete());
    }

    std::optional<int> stored(std::string_view key) const {
        if (!store->hasKey(key))
            return std::nullopt;
        return store->getInt(key);
    }
    int hostCalls(std::string_view method) const { return host.count(method); }

    // The end screens' time labels.
    static constexpr std::string_view kEndTimeLabels[] = {
        "Canvas/Screens/LevelComplete/Time", "Canvas/Screens/LastLevelComplete/Time",
        "Canvas/Screens/TimesUp/Time", "Canvas/Screens/GameOver/Time"};
    void expectEndTimes(std::string_view shown) const {
        for (std::string_view label : kEndTimeLabels)
            EXPECT_EQ(text(label), shown) << label;
    }
};

}  // namespace cb::test
