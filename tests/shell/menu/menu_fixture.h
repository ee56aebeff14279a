// Shared pieces of the menu, sound and icon tests: a game world on the scenes of
// tests/shell/menu/data, an address opener and an audio mixer that record what they are
// asked, and lookups by object path.
//
// Frames last 0.25 s of game and real time, so waits and clip lengths land on exact
// frame boundaries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/host/app_quit.h"
#include "platform/host/url_opener.h"
#include "platform/input/input.h"
#include "platform/store/settings_store.h"
#include "platform/ui/button.h"
#include "shell/game_world.h"
#include "support/scene_lookup.h"

namespace cb::menutest {

inline constexpr double kFrameSeconds = 0.25;

// Build indices of tests/shell/menu/data/build.json.
enum SceneIndex {
    kBoot = 0,
    kMainMenu = 1,
    kAfterMenu = 2,
    kSounds = 3,
    kTwoManagers = 4,
    kOneIcon = 5,
    kNestedManagers = 7,
};

// What the sources asked the mixer to do, in order.
class RecordingMixer : public AudioMixer {
  public:
    struct Event {
        std::string what;    // "play", "oneShot", "stop"
        std::string source;  // the source's object name
        std::string clip;    // oneShot: the clip's name
    };
    std::vector<Event> events;

    void played(AudioSource& s) override { events.push_back({"play", s.object().name(), ""}); }
    void playedOneShot(AudioSource& s, const AudioClip& clip, float) override {
        events.push_back({"oneShot", s.object().name(), clip.name()});
    }
    void stopped(AudioSource& s) override { events.push_back({"stop", s.object().name(), ""}); }
    void changed(AudioSource&) override {}
    void removed(AudioSource&) override {}

    int count(const std::string& what, const std::string& source) const {
        int n = 0;
        for (const Event& e : events)
            n += e.what == what && e.source == source;
        return n;
    }
};

struct MenuWorld : ::testing::Test {
    // Declared before the world, which still reaches them while it tears down.
    LoggingUrlOpener urls;
    AppQuit quit;
    RecordingMixer mixer;
    Input input;
    LogCapture log;
    gametest::GameWorld game{gametest::testData("shell/menu")};

    MenuWorld() {
        Services& s = game.world->services();
        s.urls = &urls;
        s.quit = &quit;
        s.audio = &mixer;
        s.input = &input;
    }

    SettingsStore& store() { return *game.store; }
    World& world() { return *game.world; }

    // Keys pressed between frames go down in the next frame only.
    void frame() {
        game.world->runFrame(kFrameSeconds);
        input.beginFrame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Runs the boot scene (navigation and bridge), then `buildIndex` loaded directly, and
    // one more frame so that every start has run.
    void start(int buildIndex) {
        open(kBoot);
        open(buildIndex);
    }
    void open(int buildIndex) {
        game.scenes->loadScene(buildIndex);
        frame();
        frame();
    }

    SceneObject& object(const std::string& path) { return support::objectAt(*game.world, path); }
    template <class T>
    T& component(const std::string& path) {
        return support::componentAt<T>(*game.world, path);
    }
    AudioSource& source(const std::string& path) { return component<AudioSource>(path); }
    void click(const std::string& path) { EXPECT_TRUE(component<Button>(path).click()) << path; }
    bool active(const std::string& path) { return object(path).activeInHierarchy(); }
};

}  // namespace cb::menutest
