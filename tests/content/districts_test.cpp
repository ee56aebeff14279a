// The three districts of the shipped gameplay scene come alive as their levels start:
// the riverside's water flows and its boathouses turn about, and the new town has no
// street ambience.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/engine.h"
#include "content_fixture.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "progress/GameController.h"
#include "shell/SceneController.h"
#include "shell/SoundManager.h"

namespace cb::content_test {
namespace {

// Runs the whole engine on the shipped data and looks at the gameplay scene once a level is under
// way: the active environment, the traffic sound, the moving water and the turned boathouses. Each
// start goes through the scene at index 0 first, because the scene controller that takes the level
// number exists only after that. The gameplay scene is then loaded by this index, its place in the
// build list.
constexpr int kGameplayIndex = 5;

class District : public ::testing::Test {
  protected:
    // Boots the game (the splash brings the scene controller), then starts `level`.
    void start(int level) {
        app::EngineConfig config;
        config.dataDir = shippedData().string();
        config.storePath = ":memory:";
        // The assignment destroys the engine of an earlier start, so objects found through at()
        // before it must be looked up again.
        engine = std::make_unique<app::Engine>(config);
        ASSERT_TRUE(engine->scenes().loadScene(0));
        engine->frame();
        ASSERT_TRUE(SceneController::instance);
        // The level has to be chosen before the gameplay scene loads, as that scene starts
        // whichever level is current.
        SceneController::instance->currentLevel = level;
        ASSERT_TRUE(engine->scenes().loadScene(kGameplayIndex));
        for (int i = 0; i < 60; ++i)
            engine->frame();
        ASSERT_TRUE(GameController::instance);
    }
    SceneObject* at(const std::string& path) { return engine->world().findPath(path); }

    std::unique_ptr<app::Engine> engine;
};

TEST_F(District, EachLevelShowsItsEnvironment) {
    for (int level : {1, 5, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        start(level);
        // Four levels share an environment: level 5 gives (5 - 1) / 4 + 1 = 2, level 9 gives 3.
        const int env = (level - 1) / 4 + 1;
        EXPECT_EQ(GameController::instance->envNumber, env);
        for (int e = 1; e <= 3; ++e)
            EXPECT_EQ(at("Game/Env" + std::to_string(e))->activeSelf(), e == env);
        AudioSource* traffic = SoundManager::instance->TrafficAmbiance.get();
        ASSERT_NE(traffic, nullptr);
        EXPECT_EQ(traffic->mute(), env == 3);
    }
}

TEST_F(District, TheRiversideFlowsAndTurnsItsBoathouses) {
    start(5);
    SceneObject* river = at("Game/Env2/River");
    ASSERT_NE(river, nullptr);
    Material* water = river->getComponent<Renderer>()->material();
    ASSERT_NE(water, nullptr);
    // Copies the number, since the material itself changes during the frames below.
    const float before = water->textureOffset.y;
    for (int i = 0; i < 60; ++i)
        engine->frame();
    EXPECT_GT(water->textureOffset.y, before + 0.4f);  // 0.5 texture lengths a second
    EXPECT_EQ(water->textureOffset.x, 0);

    SceneObject* moorings = at("Game/Env2/Riverside/Moorings");
    ASSERT_NE(moorings, nullptr);
    ASSERT_EQ(moorings->childCount(), 3u) << "the boathouses hang under the first child";
    for (size_t i = 0; i < moorings->childCount(); ++i) {
        // Adding 360 before the remainder brings a negative angle into range: -150 becomes 210,
        // and 210 stays 210.
        const float yaw = std::fmod(moorings->child(i)->transform().eulerAngles().y + 360, 360);
        // Half a turn from the 30 degrees in the data: 30 + 180 = 210.
        EXPECT_NEAR(yaw, 210.0f, 0.5f) << "turned from 30 degrees";
    }
}

}  // namespace
}  // namespace cb::content_test
