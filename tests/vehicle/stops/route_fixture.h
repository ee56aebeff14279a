// The route scene of tests/vehicle/stops/data in a headless engine: a bus with the real
// drive controller and two followers, a stop with its parking zone and passengers, turn
// markers, junctions, spline connections and scenery. Frames last 1/64 s, so game times
// are exact and 0.5 s is 32 frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/engine.h"
#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "shell/SceneController.h"
#include "support/scene_lookup.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/JunctionController.h"
#include "vehicle/PassengersController.h"
#include "vehicle/SimpleTurnController.h"
#include "vehicle/TrainInputController.h"

namespace cb::test {

inline constexpr double kFrame = 1.0 / 64;
inline constexpr int kBoot = 0;
inline constexpr int kRoute = 1;

inline app::EngineConfig routeConfig() {
    app::EngineConfig c;
    c.dataDir = std::string(CITYBUS_SOURCE_DIR) + "/tests/vehicle/stops/data";
    c.storePath = ":memory:";
    c.frameSeconds = kFrame;
    return c;
}

struct RouteTest : ::testing::Test {
    LogCapture log;  // outlives the engine, which logs while tearing down
    RecordingHost host;
    std::unique_ptr<app::Engine> engine = std::make_unique<app::Engine>(routeConfig(), host);

    RouteTest() {
        engine->scenes().loadScene(kBoot);
        frame();
    }
    ~RouteTest() override { engine.reset(); }

    World& world() const { return engine->world(); }

    // Loads the route with `level` chosen, gives the bus its route spline the way the
    // first driving task does, and runs until both followers stand on it.
    void play(int level) {
        SceneController::instance->currentLevel = level;
        ASSERT_TRUE(engine->scenes().loadScene(kRoute));
        frame();
        ASSERT_EQ(engine->scenes().activeSceneBuildIndex(), kRoute);
        train().newSpline = &spline("Game/Env1/Roads/Main");
        for (int i = 0; i < 10 && !(front().initialized() && back().initialized()); ++i)
            frame();
        ASSERT_TRUE(front().initialized() && back().initialized());
        frame();  // the drive controller connects its controls
        log.clear();
    }

    void frame() { engine->frame(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    void runFor(double seconds) { frames(static_cast<int>(seconds / kFrame + 0.5)); }
    double now() const { return world().clock().time(); }

    SceneObject& at(std::string_view path) const { return support::objectAt(world(), path); }
    bool shown(std::string_view path) const { return at(path).activeInHierarchy(); }
    template <class T>
    T& component(std::string_view path) const {
        return support::componentAt<T>(world(), path);
    }

    LevelsUIManager& ui() const { return *LevelsUIManager::instance; }
    LevelsController& levels() const { return component<LevelsController>("Game/Levels"); }
    int taskNo() const { return levels().m_level.currentTaskNo; }
    TrainInputController& train() const { return component<TrainInputController>("Game/Bus"); }
    SplineFollower& front() const { return component<SplineFollower>("Game/Bus/Front"); }
    SplineFollower& back() const { return component<SplineFollower>("Game/Bus/Back"); }
    Spline& spline(std::string_view path) const { return component<Spline>(path); }
    BusStopManager& stops() const { return component<BusStopManager>("Game/Env1"); }

    bool gameOverShown() const { return shown("Canvas/Screens/GameOver"); }
    std::string gameOverText() const {
        return component<TextLabel>("Canvas/Screens/GameOver/Reason").text;
    }
    float turnSlider() const { return ui().turnSlider->value(); }
    bool turnSignShown(bool left) const {
        return shown("Canvas/HUD/TurnAhead") &&
               shown(left ? "Canvas/HUD/TurnAhead/Left" : "Canvas/HUD/TurnAhead/Right") &&
               !shown(left ? "Canvas/HUD/TurnAhead/Right" : "Canvas/HUD/TurnAhead/Left");
    }

    // Puts a follower at `position` on its spline at once; its volume follows at the
    // next physics step, so two frames settle every contact.
    void place(SplineFollower& f, float position) {
        f.setPosition(position);
        f.apply();
        frames(2);
    }
    // Moves the whole bus (and its stop detector) to x on the stop's street.
    void busAt(float x) {
        at("Game/Bus").transform().setPosition({x, 0, -300});
        frames(2);
    }
    // The HUD's driving controls hidden: the drive controller leaves the followers alone.
    void driveByHand() { ui().PlayerUI->setActive(false); }

    int lines(std::string_view text) const {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.message == text;
        return n;
    }
};

}  // namespace cb::test
