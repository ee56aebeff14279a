// Audio sources keep time against their clips' lengths in real time, scaled by pitch, and
// tell a mixer what they do when there is one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../render/field_stub.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace cb::testing {
namespace {

// Steps a world by hand in frames of 0.1 s and checks when a source starts, ends, wraps or refuses
// to play. The fixture holds a world with one active object, whose source has a one-second clip,
// so ten frames at pitch 1 are one pass. Tests start sounds, advance with frames() and then ask
// isPlaying() and time(). A recording mixer, hooked into the world's services by one test, turns
// the source's calls into strings whose order can be compared.
constexpr double kStep = 0.1;

std::shared_ptr<AudioClip> clip(const char* name, float length) {
    auto c = std::make_shared<AudioClip>(name);
    c->length = length;
    return c;
}

// Writes down each callback as one line of text, so a single vector comparison checks the calls,
// their arguments and their order.
class RecordingMixer : public AudioMixer {
  public:
    std::vector<std::string> heard;
    void played(AudioSource& s) override { heard.push_back("played " + s.clip()->name()); }
    void playedOneShot(AudioSource&, const AudioClip& c, float scale) override {
        // Going through Value gives short number text, so a scale of 0.5 reads "0.5" where
        // std::to_string would give "0.500000".
        heard.push_back("oneShot " + c.name() + " " + Value(scale).toString());
    }
    void stopped(AudioSource&) override { heard.push_back("stopped"); }
    void changed(AudioSource& s) override {
        heard.push_back("changed " + Value(s.volume()).toString());
    }
    void removed(AudioSource&) override { heard.push_back("removed"); }
};

// The log is declared before the world, so it is built first and destroyed last and can catch
// lines from the world's whole life. The object and source pointers refer into the world.
struct AudioTest : ::testing::Test {
    LogCapture log;
    World world;
    SceneObject* object = nullptr;
    AudioSource* source = nullptr;
    std::shared_ptr<AudioClip> engine = clip("Engine", 1.0f);

    AudioTest() {
        world.setActiveScene(world.createScene("audio", 1));
        object = &world.createObject("Sound");
        source = &object->addComponent<AudioSource>();
        source->setClip(engine);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world.runFrame(kStep);
    }
};

TEST_F(AudioTest, PlaysForTheClipLengthOverPitchInRealTime) {
    struct Case {
        float pitch;
        int stillPlaying, over;  // frames of 0.1 s
    };
    // The clip lasts 1 s, so it ends after 1 / |pitch| seconds: 10 frames at pitch 1, 5 at 2, 20
    // at 0.5. Pitch -1 takes as long as 1. The checks sit one frame before and one after that
    // point, so rounding in the summed steps cannot tip them.
    const std::vector<Case> cases = {{1, 9, 11}, {2, 4, 6}, {0.5f, 19, 21}, {-1, 9, 11}};
    world.clock().setTimeScale(0);  // a paused game does not pause the sound
    for (const Case& c : cases) {
        source->setPitch(c.pitch);
        source->play();
        frames(c.stillPlaying);
        EXPECT_TRUE(source->isPlaying()) << c.pitch;
        // Runs just the remaining frames, since the first batch has already been played: 11 - 9 =
        // 2 at pitch 1.
        frames(c.over - c.stillPlaying);
        EXPECT_FALSE(source->isPlaying()) << c.pitch;
    }
}

TEST_F(AudioTest, PitchChangesWhilePlayingCountFromThen) {
    source->play();
    frames(5);  // half the clip at pitch 1
    source->setPitch(0.5f);
    // Five frames at pitch 1 gave 0.5, and nine at half pitch add 9 * 0.1 * 0.5 = 0.45, so the
    // position is 0.95. Time already played is not rescaled by the new pitch.
    frames(9);  // 0.45 more of the clip
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.95, 1e-6);
    // Two more frames add 0.1 and pass the end at 1.0; the position then goes back to 0.
    frames(2);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0);
}

TEST_F(AudioTest, PitchZeroHoldsAndLoopPlaysUntilStopped) {
    source->setPitch(0);
    source->play();
    // Three seconds would be three passes at pitch 1; at pitch 0 the position does not move, so
    // the end is not reached.
    frames(30);
    EXPECT_TRUE(source->isPlaying());
    source->setPitch(1);
    source->setLoop(true);
    // 2.5 s from position 0 is two whole passes and a half, which leaves the position at 0.5.
    frames(25);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.5, 1e-6);
    source->setLoop(false);  // this pass is the last
    // From 0.5, four frames reach 0.9, still inside the pass; the next two cross 1.0, and without
    // the loop flag the sound ends there.
    frames(4);
    EXPECT_TRUE(source->isPlaying());
    frames(2);
    EXPECT_FALSE(source->isPlaying());
    source->setLoop(true);
    source->play();
    source->stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, OneShotsLayerCountAsPlayingAndEndWithStop) {
    auto hiss = clip("Hiss", 0.5f);
    source->playOneShot(hiss);
    EXPECT_EQ(source->clip(), engine);  // the source's own clip is untouched
    EXPECT_TRUE(source->isPlaying());
    // The hiss lasts 0.5 s: it still sounds at 0.4 s and is over at 0.6 s, with the source's own
    // clip not started.
    frames(4);
    EXPECT_TRUE(source->isPlaying());
    frames(2);
    EXPECT_FALSE(source->isPlaying());  // the repeat-while-held pattern can play it again now
    source->play();
    source->playOneShot(hiss);
    frames(8);  // the engine clip still runs, the hiss is over
    EXPECT_TRUE(source->isPlaying());
    source->playOneShot(hiss);
    // One stop() ends both the engine clip and the hiss that was just layered over it.
    source->stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, AnInactiveSourceDoesNotPlayAndDisablingStops) {
    source->play();
    // Deactivating the object stops the sound at once, with no frame run in between.
    object->setActive(false);
    EXPECT_FALSE(source->isPlaying());
    source->play();
    source->play();
    source->playOneShot(engine);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(log.count(LogLevel::Warning), 1);  // said once: callers repeat it every frame
    EXPECT_TRUE(log.contains(LogLevel::Warning,
                             "AudioSource on \"Sound\" cannot play while disabled or inactive"));
}

TEST_F(AudioTest, SceneDataPlaysOnAwakeAndVolumeIsClamped) {
    // Created inactive, so the fields are loaded before the source wakes; setActive(true) below is
    // then what starts the music.
    SceneObject& o = world.createObject("Music", nullptr, false);
    auto& music = o.addComponent<AudioSource>();
    FieldStub ctx;
    ctx.assets["Theme"] = clip("Theme", 3);
    // The volume of 2.5 is clamped to 1 on loading, as setVolume() clamps -1 to 0 further down.
    ctx.load(music,
             {{"clip", "Theme"}, {"volume", 2.5}, {"loop", true}, {"pitch", 1.5}, {"mute", true}});
    EXPECT_EQ(ctx.failures, std::vector<std::string>{});
    EXPECT_FLOAT_EQ(music.volume(), 1);
    EXPECT_FALSE(music.isPlaying());
    o.setActive(true);
    EXPECT_TRUE(music.isPlaying());  // muted still plays
    EXPECT_TRUE(music.mute());
    music.setVolume(-1);
    EXPECT_FLOAT_EQ(music.volume(), 0);
    music.setVolume(0.4f);
    EXPECT_FLOAT_EQ(music.volume(), 0.4f);
    music.setClip(engine);
    EXPECT_FALSE(music.isPlaying());  // a different clip stops the old one
}

TEST_F(AudioTest, TheMixerHearsWhatTheSourceDoes) {
    RecordingMixer mixer;
    world.services().audio = &mixer;
    source->play();
    source->setVolume(0.5f);
    source->playOneShot(clip("Horn", 1), 0.5f);
    source->stop();
    world.destroy(*object);
    // The destroyed object is removed as the frame runs, which gives the mixer its "removed" line.
    // The earlier stop() covers clip and horn with a single "stopped".
    frames(1);
    EXPECT_EQ(mixer.heard, (std::vector<std::string>{"played Engine", "changed 0.5",
                                                     "oneShot Horn 0.5", "stopped", "removed"}));
    // The world belongs to the fixture and outlives this local mixer, so the pointer is cleared
    // before the mixer goes out of scope.
    world.services().audio = nullptr;
}

}  // namespace
}  // namespace cb::testing
