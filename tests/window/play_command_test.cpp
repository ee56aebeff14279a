// `citybus play` without a window: its options, the headless fallback and the scripted
// steps a frame at a time.
#include <gtest/gtest.h>

#include "app/args.h"
#include "app/engine.h"
#include "app/play.h"
#include "app/script_stepper.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/slider.h"
#include "xvfb_session.h"

namespace cb::app {
namespace {

// Tests the play command from its option list down to single script steps. The option tests call
// the parser alone; the command tests run it in this process or start the built program with a
// changed environment, and judge the exit status. The stepper tests drive a real engine on an
// in-memory store: settle() runs between frames, then the frame takes input from the stepper, and
// this repeats until the script is done or has failed. This is the small scene data that the runs
// load.
const std::string kData = CITYBUS_SOURCE_DIR "/tests/window/data";

// The first list leaves out --size, --fullscreen, --verbose and --autoplay, so the same result
// also shows their defaults. The second gives a size taller than wide, which would expose swapped
// width and height.
TEST(PlayOptions, ReadsEveryOption) {
    const PlayOptions o =
        parsePlayOptions({"--data",   "d",      "--store",   ":memory:", "--seed",       "7",
                          "--scene",  "Hud",    "--script",  "s",        "--screenshot", "a.png",
                          "--after",  "2.5",    "--seconds", "3",        "--headless",   "--stats",
                          "--record", "r.json", "--log",     "l.log",    "--speed",      "4",
                          "--unsaved"});
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.storePath, ":memory:");
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.scene, "Hud");
    EXPECT_EQ(o.scriptFile, "s");
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_DOUBLE_EQ(o.after, 2.5);
    EXPECT_EQ(o.seconds, 3);
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.stats);
    EXPECT_TRUE(o.unsaved);
    EXPECT_FALSE(o.autoplay);
    EXPECT_EQ(o.recordFile, "r.json");
    EXPECT_EQ(o.logFile, "l.log");
    EXPECT_EQ(o.speed, 4);
    // Unset, a recorded script's seed and scene apply.
    EXPECT_EQ(parsePlayOptions({}).seed, std::nullopt);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.verbose);
    const PlayOptions sized = parsePlayOptions({"--size", "720x1280", "--fullscreen", "--verbose"});
    EXPECT_EQ(sized.width, 720);
    EXPECT_EQ(sized.height, 1280);
    EXPECT_TRUE(sized.fullscreen);
    EXPECT_TRUE(sized.verbose);
}

// The log takes the store's folder with a file name of its own. An in-memory store has no folder,
// so the path is empty.
TEST(PlayOptions, TheWindowsLogLiesBesideTheStore) {
    EXPECT_EQ(windowLogPath("/home/p/.local/share/citybus/settings.db"),
              "/home/p/.local/share/citybus/citybus.log");
    EXPECT_EQ(windowLogPath(":memory:"), "");
}

// Some lists fail by combination and not by a bad value: --after 2 comes without a --screenshot,
// and --record and --log name the same file. Where "--after x" is tried, a screenshot is given
// too, so that only the number can be at fault. The sizes cover a missing part, zero, a negative,
// too small, too large and one part too many.
TEST(PlayOptions, RefusesWhatDoesNotFit) {
    const std::vector<std::vector<std::string>> bad = {{"--after", "2"},
                                                       {"--screenshot", ""},
                                                       {"--levels", "1-3"},
                                                       {"--seed", "-1"},
                                                       {"--after", "x", "--screenshot", "a.png"},
                                                       {"--window-size", "3"},
                                                       {"--size", "800"},
                                                       {"--size", "0x600"},
                                                       {"--size", "80x60"},
                                                       {"--size", "99999x600"},
                                                       {"--size", "800x-600"},
                                                       {"--size", "800x600x2"},
                                                       {"stray"},
                                                       {"--seconds"},
                                                       {"--speed", "0"},
                                                       {"--speed", "17"},
                                                       {"--record", ""},
                                                       {"--record", "a", "--log", "a"}};
    for (const auto& args : bad)
        EXPECT_THROW(parsePlayOptions(args), UsageError) << args[0];
}

// The statuses keep two kinds of failure apart: 2 for a command line that cannot be understood, 1
// for a run that cannot do what was asked. Asking for help counts as success.
TEST(PlayCommand, RunsHeadlessWhenAskedOrWithoutAWindow) {
    EXPECT_EQ(runPlay({"--data", kData, "--store", ":memory:", "--headless", "--seconds", "0.2"}),
              0);
    // A screenshot needs a window.
    EXPECT_EQ(
        runPlay({"--data", kData, "--store", ":memory:", "--headless", "--screenshot", "x.png"}),
        1);
    EXPECT_EQ(runPlay({"--bogus"}), 2);
    EXPECT_EQ(runPlay({"--help"}), 0);
}

// Naming x11 while the display is empty makes opening the window fail, so status 0 is reached only
// by carrying on without one. This runs as a separate program, so the changed environment does not
// touch the other tests.
TEST(PlayCommand, WithoutADisplayTheProgramFallsBackToHeadless) {
    EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store",
                                ":memory:", "--seconds", "0.2"},
                               {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}),
              0);
}

// No --seconds is given on purpose, so the run must end by itself. The limit of 60 turns an
// endless one into a failure instead of a hanging test.
TEST(PlayCommand, WithNoDisplayAndNoDriverNamedItRunsHeadlessInsteadOfUnseen) {
    // SDL would open a window on its drawing-nowhere driver, which runs until closed, and
    // no one can close it; headless stops after its default 10 s.
    EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store", ":memory:"},
                               {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, 60),
              0);
}

class ScriptStepperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EngineConfig config;
        config.dataDir = kData;
        config.storePath = ":memory:";
        engine = std::make_unique<Engine>(config, host);
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // scene being loaded.
        ASSERT_TRUE(engine->scenes().loadScene("Hud"));
        // One frame passes before any script, so the tests start from a scene that has already
        // been through a frame.
        engine->frame();
    }
    // Frames run until the script is done (at most `limit`), as both front-ends run them.
    int runAll(ScriptStepper& s, int limit = 1000) {
        int frames = 0;
        // settle() must come before done(): it moves past the steps that need no further frame, so
        // a wait that has just run out ends the loop without an extra frame. It returns false once
        // a step has failed, and `limit` stops a script that never ends.
        while (frames < limit && s.settle() && !s.done()) {
            engine->frame(&s);
            ++frames;
        }
        return frames;
    }
    std::vector<Step> steps(const char* json) {
        // 60 is the frame rate used to turn seconds into frames: 0.5 s becomes 30 frames.
        return parseScript(nlohmann::json::parse(json), 60);
    }
    // Both lookups are followed without a check, so this may be called only while the Hud scene
    // with its slider is loaded.
    Slider& throttle() const {
        return *engine->world().findPath("Canvas/PlayerUI/SpeedSlider")->getComponent<Slider>();
    }

    // Declared before the engine because members are destroyed in reverse order: the engine, built
    // on this host, goes first.
    RecordingHost host;
    std::unique_ptr<Engine> engine;
};

TEST_F(ScriptStepperTest, WaitsAsManyFramesAsTheHeadlessRunner) {
    ScriptStepper s(steps(R"([{"frames": 5}, {"seconds": 0.5}])"), *engine, host);
    // 5 frames plus 0.5 * 60 = 30 make 35, with none lost or added where one wait follows the
    // other.
    EXPECT_EQ(runAll(s), 35);
    EXPECT_TRUE(s.failure().empty());
}

TEST_F(ScriptStepperTest, InputWaitsForTheInputPhaseOfAFrameAndReadsItsTime) {
    ScriptStepper s(steps(R"([{"slider": "Canvas/PlayerUI/SpeedSlider", "value": 12}])"), *engine,
                    host);
    // Between frames the step waits: it is input of the coming frame.
    ASSERT_TRUE(s.settle());
    EXPECT_FALSE(s.done());
    EXPECT_EQ(throttle().value(), 0);
    // A time the clock does not show, so a probe that was never called cannot pass for one.
    double seenAt = -1;
    // Stands between the engine and the stepper: it passes the input phase on and then notes the
    // clock, which gives the time at which the step was applied.
    struct Probe : FrameInput {
        ScriptStepper& s;
        double& seenAt;
        Probe(ScriptStepper& s, double& seenAt) : s(s), seenAt(seenAt) {}
        void applyInput(World& world) override {
            s.applyInput(world);
            seenAt = world.clock().time();
        }
    } probe{s, seenAt};
    const double before = engine->world().clock().time();
    engine->frame(&probe);
    EXPECT_TRUE(s.done());
    EXPECT_EQ(throttle().value(), 12);
    // Applied after the clock's advance: the frame's own time.
    EXPECT_DOUBLE_EQ(seenAt, before + engine->frameSeconds());
}

// The key goes down in the first frame's input phase and comes up in the second's. The wait of one
// frame keeps the script going long enough for the release to be seen.
TEST_F(ScriptStepperTest, AKeyIsHeldForOneFrameAndTold) {
    std::vector<std::pair<std::string, bool>> told;
    ScriptStepper s(steps(R"([{"key": "Left"}, {"frames": 1}])"), *engine, host);
    s.onKey = [&](const std::string& k, bool down) { told.emplace_back(k, down); };
    ASSERT_TRUE(s.settle());
    engine->frame(&s);
    EXPECT_TRUE(engine->input().getKey(Key::Left));
    ASSERT_TRUE(s.settle());
    engine->frame(&s);
    EXPECT_FALSE(engine->input().getKey(Key::Left));
    EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{{"Left", true}, {"Left", false}}));
    // keyDown and keyUp reach Input only, and stay until told otherwise.
    told.clear();
    // keyDown lands in the first frame, the wait takes up frames one to three and keyUp lands in
    // the fourth, hence 4 in all.
    ScriptStepper held(steps(R"([{"keyDown": "Up"}, {"frames": 3}, {"keyUp": "Up"}])"), *engine,
                       host);
    // The copied callback still writes to the same `told`, so the list staying empty shows that
    // these steps do not call it.
    held.onKey = s.onKey;
    EXPECT_EQ(runAll(held), 4);
    EXPECT_FALSE(engine->input().getKey(Key::Up));
    EXPECT_TRUE(told.empty());
}

TEST_F(ScriptStepperTest, AFailedStepSaysWhichAndWhy) {
    ScriptStepper missing(steps(R"([{"frames": 1}, {"click": "Canvas/Nothing"}])"), *engine, host);
    runAll(missing);
    // Steps count from 0, so the click, second in the list, is step 1.
    EXPECT_EQ(missing.failure(), "step 1: no object at \"Canvas/Nothing\"");
    // Here the object exists but lacks the control that the step needs, which must read
    // differently from a wrong path.
    ScriptStepper wrongKind(steps(R"([{"press": "Canvas/PauseButton"}])"), *engine, host);
    runAll(wrongKind);
    EXPECT_NE(wrongKind.failure().find("has no press control"), std::string::npos);
    ScriptStepper late(
        steps(R"([{"until": {"active": "Canvas/CloseDoorButton"}, "timeout": 0.1}])"), *engine,
        host);
    // A timeout of 0.1 s is 6 frames at 60 a second; the button stays inactive throughout, so the
    // step uses them up and fails.
    EXPECT_EQ(runAll(late), 6);
    EXPECT_NE(late.failure().find("timed out"), std::string::npos);
    // A failure is final: asking again does not restart the script, and this is what ends the loop
    // in runAll().
    EXPECT_FALSE(late.settle());
}

}  // namespace
}  // namespace cb::app
