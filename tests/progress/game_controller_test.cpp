// The gameplay hub: environments and their sky, the lazy environment choice, the one
// controller per scene, and the chosen vehicle's texture. The gameplay fixture has three
// environments (levels 1-3 play in 2, 3 and 1), a bus whose two renderers share the body
// material, and a sound manager with a traffic source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "level/LevelsController.h"
#include "platform/audio/audio_source.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "shell/SceneController.h"
#include "shell/SoundManager.h"
#include "shell/game_world.h"
#include "support/scene_lookup.h"

namespace cb {
namespace {

using gametest::GameWorld;

// Runs the gameplay controller inside loaded scenes and reads back which environment shows, the
// skybox, the traffic's mute flag and the vehicle's texture. Tests set the level or vehicle on the
// SceneController first, then open() the scene, then talk to the controller through its static
// instance. Each open() loads the scene anew and brings another controller, so nothing taken from
// hub() or at() may be kept across it.
constexpr int kGameplay = 0;
// Scene with two competing controllers, on the objects "First" and "Second".
constexpr int kRival = 1;

struct Hub : ::testing::Test {
    GameWorld game{gametest::testData("progress")};
    LogCapture log;
    SceneController* scenes = nullptr;
    std::shared_ptr<Material> startSky = std::make_shared<Material>("StartSky");

    // Tests go on using `scenes` after several open() calls, so this object has to outlive scene
    // loads.
    void SetUp() override {
        scenes = &game.world->createObject("SceneController").addComponent<SceneController>();
        game.render.setSkybox(startSky);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which then carries on with
    // whatever scene is active.
    void open(int buildIndex = kGameplay) {
        game.open(buildIndex);
        ASSERT_EQ(game.active(), buildIndex);
    }
    // Dereferences the instance without a check, so a scene with a controller must be open first.
    GameController& hub() { return *GameController::instance; }
    SceneObject& at(const char* path) { return support::objectAt(*game.world, path); }
    // Reads each environment's own active flag, whatever the state of its parents.
    std::vector<bool> environmentsShown() {
        return {at("Game/Env1").activeSelf(), at("Game/Env2").activeSelf(),
                at("Game/Env3").activeSelf()};
    }
    std::string skyName() { return game.render.skybox() ? game.render.skybox()->name() : ""; }
    bool trafficMuted() { return at("Sound/Traffic").getComponent<AudioSource>()->mute(); }
};

struct LockCase {
    int envNo;
    std::vector<bool> shown;
    const char* sky;
    bool trafficMuted;
};

TEST_F(Hub, LockEnvironmentShowsOneEnvironmentWithItsSky) {
    // Only 1 to 3 have an environment. Any other number hides all three and leaves the sky as it
    // was, and only environment 3 mutes the traffic.
    const std::vector<LockCase> cases = {
        {1, {true, false, false}, "Sky1", false},
        {2, {false, true, false}, "Sky2", false},
        {3, {false, false, true}, "Sky3", true},
        {0, {false, false, false}, "StartSky", false},
        {4, {false, false, false}, "StartSky", false},
        {-1, {false, false, false}, "StartSky", false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE("environment " + std::to_string(c.envNo));
        // A fresh load is needed because muting is not undone by the next lock: the case after
        // environment 3 expects sound again.
        open();
        // The skybox belongs to the renderer, not to the scene, so without this the case after
        // environment 3 would still see "Sky3".
        game.render.setSkybox(startSky);
        hub().LockEnvironment(c.envNo);
        // The number is kept as given even when no environment has it, so 4 reads back as 4.
        EXPECT_EQ(hub().envNumber, c.envNo);
        EXPECT_EQ(environmentsShown(), c.shown);
        EXPECT_EQ(skyName(), c.sky);
        EXPECT_EQ(trafficMuted(), c.trafficMuted);
    }
}

TEST_F(Hub, NoOtherEnvironmentUnmutesTheTraffic) {
    open();
    hub().LockEnvironment(3);
    // Environment 1 alone leaves the traffic audible, but it does not lift the mute set by 3. That
    // lasts until the scene is loaded again.
    hub().LockEnvironment(1);
    EXPECT_TRUE(trafficMuted());
}

TEST_F(Hub, FindsTheLevelControllerBelowItEvenWhenInactive) {
    open();
    ASSERT_TRUE(hub().m_levelController);
    EXPECT_EQ(&hub().m_levelController->object(), &at("Game/Levels"));
    EXPECT_EQ(&hub().m_playerController->object(), &at("Bus"));
    ASSERT_TRUE(hub().m_VehicleCameraController);
    EXPECT_EQ(&hub().m_VehicleCameraController->object(), &at("MainCamera"));
}

TEST_F(Hub, CurrentEnvironmentChoosesTheCurrentLevelsEnvironmentOnce) {
    scenes->currentLevel = 2;  // plays in environment 3
    open();
    // Loading chooses nothing; 0 means no choice yet. The first currentEnvironment() call looks up
    // the level and applies environment, number and sky together.
    EXPECT_EQ(hub().envNumber, 0);
    EXPECT_EQ(hub().currentEnvironment(), &at("Game/Env3"));
    EXPECT_EQ(hub().envNumber, 3);
    EXPECT_EQ(environmentsShown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(skyName(), "Sky3");

    hub().LockEnvironment(3);  // the level start, afterwards
    EXPECT_EQ(hub().currentEnvironment(), &at("Game/Env3"));
    EXPECT_EQ(environmentsShown(), (std::vector<bool>{false, false, true}));
}

TEST_F(Hub, CurrentEnvironmentOutsideTheDataIsAnErrorNotACrash) {
    // The data has levels 1 to 3, so 0 and 4 lie just outside on either side.
    for (const int level : {0, 4, -7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        scenes->currentLevel = level;
        open();
        // Cleared after the load, so the single error counted below comes from
        // currentEnvironment().
        log.clear();
        EXPECT_EQ(hub().currentEnvironment(), nullptr);
        EXPECT_EQ(hub().envNumber, 0);
        EXPECT_EQ(log.count(LogLevel::Error), 1);
    }
    open();
    // Here the bad number is set directly instead of coming from a level. It still ends in null
    // and one error.
    hub().LockEnvironment(9);
    log.clear();
    EXPECT_EQ(hub().currentEnvironment(), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

TEST_F(Hub, TheLaterControllerWinsAndTheEarlierObjectIsDestroyed) {
    open(kRival);
    EXPECT_EQ(&hub().object(), &at("Second"));
    // The winner is settled as soon as the scene is open; the loser's object is looked for only
    // after a frame has carried out its destruction.
    game.frame();
    EXPECT_EQ(game.world->findPath("First"), nullptr);
    EXPECT_EQ(&hub().object(), &at("Second"));
}

TEST_F(Hub, ALoadBringsAFreshControllerWithNoEnvironment) {
    open();
    hub().LockEnvironment(2);
    // Kept only to compare addresses. The controller behind it does not survive the next open(),
    // so it must not be dereferenced.
    GameController* before = &hub();
    open();
    EXPECT_NE(&hub(), before);
    EXPECT_EQ(hub().envNumber, 0);
}

struct SkinCase {
    int vehicleNumber;
    const char* texture;
    int errors;
};

TEST_F(Hub, ThePlayerVehicleWearsTheChosenVehiclesTexture) {
    // Vehicles 3 and -1 have no texture to offer: the material keeps "BusStart" and one error is
    // logged.
    const std::vector<SkinCase> cases = {
        {0, "Bus0", 0}, {2, "Bus2", 0}, {3, "BusStart", 1}, {-1, "BusStart", 1}};
    for (const SkinCase& c : cases) {
        SCOPED_TRACE("vehicle " + std::to_string(c.vehicleNumber));
        scenes->vehicleNumber = c.vehicleNumber;
        // Has to come before open(), because the texture is chosen while the scene opens and a
        // later clear would drop the error.
        log.clear();
        open();  // the vehicle starts in the frame its scene lands in
        const auto& material = hub().m_playerController->TrainMaterial;
        ASSERT_TRUE(material && material->mainTexture);
        EXPECT_EQ(material->mainTexture->name(), c.texture);
        // Both renderers share one material, so a single texture change must show on each part.
        for (const char* part : {"Bus/Body", "Bus/Doors"}) {
            EXPECT_EQ(at(part).getComponent<Renderer>()->sharedMaterial()->mainTexture->name(),
                      c.texture)
                << part;
        }
        EXPECT_EQ(log.count(LogLevel::Error), c.errors);
    }
}

}  // namespace
}  // namespace cb
