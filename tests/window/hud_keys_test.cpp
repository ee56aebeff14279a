// The HUD keys on the test HUD scene, headless.
#include <gtest/gtest.h>

#include "app/engine.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_focus.h"
#include "platform/window/audio_mix.h"
#include "platform/window/hud_keys.h"
#include "platform/window/ui_layer.h"
#include "support/allocation_counter.h"

namespace cb::window {
namespace {

// Loads the test HUD scene into a real engine with an in-memory store, then presses keys on
// HudKeys and reads the effect from the sliders, the brake or UiFocus. Keys act on the widgets
// found by the last resolve, so a change of scene is followed by a frame and another resolve. A
// press can act at once, while held keys are carried on by update, which takes the elapsed
// seconds. UiFocus serves as the record of the last button pressed; it is shared by all tests, so
// TearDown clears it.
class HudKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app::EngineConfig config;
        config.dataDir = CITYBUS_SOURCE_DIR "/tests/window/data";
        config.storePath = ":memory:";
        engine = std::make_unique<app::Engine>(config, host);
        ASSERT_TRUE(engine->scenes().loadScene("Hud"));
        engine->frame();
        keys.resolve(engine->world());
    }
    void TearDown() override { UiFocus::clear(); }

    void tap(Key k) {
        keys.keyDown(k);
        keys.keyUp(k);
    }
    SceneObject& object(const char* path) { return *engine->world().findPath(path); }

    RecordingHost host;
    std::unique_ptr<app::Engine> engine;
    HudKeys keys;
};

TEST_F(HudKeysTest, FindsTheHudWidgetsByName) {
    EXPECT_EQ(keys.throttle(), object("Canvas/PlayerUI/SpeedSlider").getComponent<Slider>());
    EXPECT_EQ(keys.turn(), object("Canvas/PlayerUI/TurnSlider").getComponent<Slider>());
    EXPECT_EQ(keys.brake(), object("Canvas/PlayerUI/BrakeButton").getComponent<PressControl>());
}

TEST_F(HudKeysTest, AHeldTurnKeyHoldsTheTurnSliderAtItsEndUntilLetGo) {
    Slider& turn = *keys.turn();
    keys.keyDown(Key::Left);
    EXPECT_EQ(turn.value(), -1);
    // The game puts the slider back to the middle (its reset after a second); the held
    // key takes it back to its end on the next frame, as a finger on it would.
    turn.setValue(0);
    keys.update(1.0f / 60);
    EXPECT_EQ(turn.value(), -1);
    // The newer of two held keys wins; letting it go leaves the slider to the game.
    keys.keyDown(Key::Right);
    EXPECT_EQ(turn.value(), 1);
    // Right goes first while Left is still down, so both must be up before the slider is put back
    // to the middle; a key still counted as held would pull it to -1 or 1.
    keys.keyUp(Key::Right);
    keys.keyUp(Key::Left);
    turn.setValue(0);
    keys.update(1.0f / 60);
    EXPECT_EQ(turn.value(), 0);
}

TEST_F(HudKeysTest, UpAndDownMoveTheThrottleWhileHeldEvenInWholeNumbers) {
    Slider& throttle = *keys.throttle();
    keys.keyDown(Key::Up);
    // 45 frames are 0.75 s, and half the sweep is 15, so the throttle moves about 20 a second, or
    // a third of a unit a frame. In whole numbers each such step would round away unless the
    // fraction is carried from frame to frame.
    for (int i = 0; i < 45; ++i)  // half the sweep, a frame at a time
        keys.update(1.0f / 60);
    EXPECT_NEAR(throttle.value(), 15, 1);
    keys.keyUp(Key::Up);
    // A whole second with no key held must leave the throttle where it was.
    keys.update(1);
    EXPECT_NEAR(throttle.value(), 15, 1);
    keys.keyDown(Key::Down);
    // Far longer than the way down from 15 takes, so this also checks that the throttle stops at
    // 0.
    keys.update(5);
    EXPECT_EQ(throttle.value(), 0);
    // Both held: they cancel.
    keys.keyDown(Key::Up);
    // Down is still held from above. If Up won instead, this second would lift the throttle well
    // off 0.
    keys.update(1);
    EXPECT_EQ(throttle.value(), 0);
}

TEST_F(HudKeysTest, SpaceHoldsTheBrake) {
    keys.keyDown(Key::Space);
    EXPECT_TRUE(keys.brake()->isPressed());
    keys.keyUp(Key::Space);
    EXPECT_FALSE(keys.brake()->isPressed());
}

TEST_F(HudKeysTest, EnterPressesTheDoorButtonThatShows) {
    tap(Key::Enter);
    EXPECT_EQ(UiFocus::current(), &object("Canvas/OpenDoorButton"));
    // Swaps the two door buttons by hand, so the second Enter must look at which one is active now
    // and not reuse the first.
    object("Canvas/OpenDoorButton").setActive(false);
    object("Canvas/CloseDoorButton").setActive(true);
    tap(Key::Enter);
    EXPECT_EQ(UiFocus::current(), &object("Canvas/CloseDoorButton"));
    // Neither showing: nothing.
    object("Canvas/CloseDoorButton").setActive(false);
    // The last tap left the focus on the close button; without clearing it the check for null
    // could not tell an ignored key from an old press.
    UiFocus::clear();
    tap(Key::Enter);
    EXPECT_EQ(UiFocus::current(), nullptr);
}

TEST_F(HudKeysTest, CAndPPressTheCameraAndPauseButtons) {
    tap(Key::C);
    EXPECT_EQ(UiFocus::current(), &object("Canvas/CameraButton"));
    tap(Key::P);
    EXPECT_EQ(UiFocus::current(), &object("Canvas/PauseButton"));
}

TEST_F(HudKeysTest, AnotherSceneIsLookedUpAgain) {
    ASSERT_TRUE(engine->scenes().loadScene("Menu"));
    engine->frame();
    // Resolving against the new world must also drop the widgets of the old scene, which is why
    // the throttle is expected to be null and not merely different.
    keys.resolve(engine->world());
    EXPECT_EQ(keys.throttle(), nullptr);
    // Keys without their widgets do nothing.
    tap(Key::Left);
    keys.keyDown(Key::Up);
    keys.update(1);
    tap(Key::Enter);
    EXPECT_EQ(UiFocus::current(), nullptr);
}

TEST_F(HudKeysTest, SteadyFramesOfTheWindowsLogicAllocateNothing) {
    UiLayer ui;
    std::vector<Renderer*> renderers;
    AudioMix mix(22050);
    std::vector<float> out(2 * 512);
    // One frame as the window runs it. Counting is paused around the engine's own frame, so the
    // total covers only the key handling, the layout, the pointer and the sound mix.
    auto frame = [&](cb::testing::AllocationCount* count) {
        if (count)
            count->pause();
        engine->frame();
        if (count)
            count->resume();
        keys.resolve(engine->world());
        keys.keyDown(Key::Up);
        keys.update(1.0f / 60);
        keys.keyUp(Key::Up);
        keys.keyDown(Key::Space);
        keys.keyUp(Key::Space);
        ui.gather(engine->world(), 1280, 720, &renderers);
        ui.pointerDown({1190, 500});
        ui.pointerMove({1190, 400});
        ui.pointerUp({1190, 400});
        mix.mix(out.data(), 512);
    };
    // Ten uncounted frames let buffers that are reused grow to their working size before the
    // counting starts.
    for (int i = 0; i < 10; ++i)
        frame(nullptr);
    cb::testing::AllocationCount count;
    for (int i = 0; i < 60; ++i)
        frame(&count);
    EXPECT_EQ(count(), 0);
    // Guards against an empty pass: the gather must really have collected renderers for the zero
    // above to mean something.
    EXPECT_GT(renderers.size(), 10u);
}

}  // namespace
}  // namespace cb::window
