// Shared pieces of the vehicle drive tests: a world with the services the game uses and
// the scenes of tests/vehicle/drive/data. The drive scene holds one environment with a
// straight 1000-unit road, three stops, three turn groups and simple-turn groups, the bus
// with its two followers, body parts, riding groups and view points, the vehicle camera,
// two levels and a row of spare task objects that tests switch on themselves.
//
// Frames last 0.125 s, a binary fraction, so speeds add up predictably.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "platform/render/render_settings.h"
#include "platform/scenes/scene_manager.h"
#include "platform/spline/spline_follower.h"
#include "platform/store/settings_store.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "shell/SceneController.h"
#include "shell/game_world.h"
#include "support/scene_lookup.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/TrainInputController.h"

namespace cb::test {

inline constexpr double kFrameSeconds = 0.125;

// Build indices of tests/vehicle/drive/data/build.json.
enum SceneIndex { kBoot = 0, kDrive = 1, kNoGame = 2, kBadData = 3 };

inline std::string driveDataDir() {
    return std::string(CITYBUS_SOURCE_DIR) + "/tests/vehicle/drive/data";
}

struct DriveTest : ::testing::Test, gametest::CapturedLog, gametest::GameWorld {
    explicit DriveTest(double frameSeconds = kFrameSeconds)
        : GameWorld(driveDataDir(), frameSeconds) {
        scenes->loadScene(kBoot);
        frame();
    }

    // Loads `scene` with `level` chosen and runs its first frame (the level starts).
    void load(int level = 1, int scene = kDrive) {
        SceneController::instance->currentLevel = level;
        ASSERT_TRUE(scenes->loadScene(scene));
        frame();
        ASSERT_EQ(scenes->activeSceneBuildIndex(), scene);
    }
    // Loads the drive scene and runs frames until the vehicle answers its controls.
    void loadReady(int level = 1) {
        load(level);
        for (int i = 0; i < 10 && !train().speedSlider; ++i)
            frame();
        ASSERT_TRUE(train().speedSlider) << "the vehicle never connected its controls";
    }
    void seconds(double s) { frames(static_cast<int>(s / kFrameSeconds + 0.5)); }

    SceneObject& at(std::string_view path) const { return support::objectAt(*world, path); }
    bool shown(std::string_view path) const { return at(path).activeInHierarchy(); }
    template <class T>
    T& component(std::string_view path) const {
        return support::componentAt<T>(*world, path);
    }

    TrainInputController& train() const { return component<TrainInputController>("Game/Bus"); }
    SplineFollower& front() const { return component<SplineFollower>("Game/Bus/Front"); }
    SplineFollower& back() const { return component<SplineFollower>("Game/Bus/Back"); }
    BusStopManager& stops() const { return component<BusStopManager>("Game/Env1"); }
    LevelsController& levels() const { return component<LevelsController>("Game/Levels"); }
    LevelsUIManager& ui() const { return *LevelsUIManager::instance; }
    VehicleCameraController& camera() const {
        return component<VehicleCameraController>("Game/MainCamera");
    }
    Slider& throttle() const { return component<Slider>("Canvas/HUD/PlayerUI/SpeedSlider"); }
    Slider& turn() const { return component<Slider>("Canvas/HUD/PlayerUI/TurnSlider"); }
    std::string shownSpeed() const {
        return component<TextLabel>("Canvas/HUD/YourSpeed/Value").text;
    }
    AudioSource& engine() const { return component<AudioSource>("Sound/Engine"); }
    AudioSource& brakeHiss() const { return component<AudioSource>("Sound/Brake"); }
    bool doorsOpen() const { return component<Animator>("Game/Bus").getBool("ShouldOpen"); }

    // Sets both followers' speed, as if the vehicle were already moving.
    void setSpeed(float s) {
        front().setSpeed(s);
        back().setSpeed(s);
    }
    // Switches a spare task object on (its set-up runs) or off.
    void activate(std::string_view task, bool on = true) {
        at(std::string("Tasks/") + std::string(task)).setActive(on);
    }
};

}  // namespace cb::test
