// The window's mixer, fed by audio sources, read without a sound device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/window/audio_mix.h"

namespace cb::window {
namespace {

constexpr int kRate = 22050;

// Root mean square over both channels together, used as the loudness of a take; an empty buffer
// counts as silence instead of dividing by zero.
double rms(const std::vector<float>& buffer) {
    double sum = 0;
    for (float v : buffer)
        sum += static_cast<double>(v) * v;
    return buffer.empty() ? 0 : std::sqrt(sum / static_cast<double>(buffer.size()));
}

class AudioMixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mix is connected before the source exists, so everything the source plays reaches
        // it.
        world.services().audio = &mix;
        clip->length = 0.5f;
        source = &world.createObject("Speaker").addComponent<AudioSource>();
        source->setPlayOnAwake(false);
        source->setClip(clip);
    }
    void TearDown() override {
        // The source goes while the mix is still connected, and only then is the service cleared.
        world.destroyImmediate(source->object());
        world.services().audio = nullptr;
    }
    // `frames` of output.
    std::vector<float> take(int frames) {
        // Stereo output: two floats for each frame.
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        mix.mix(out.data(), frames);
        return out;
    }

    AudioMix mix{kRate};  // generated clips at the output rate: one sample a frame
    // Declared after the mix and so destroyed before it, which keeps the mix alive for as long as
    // the world can refer to it.
    World world;
    std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>("Horn");
    AudioSource* source = nullptr;
};

TEST(GenerateClip, LastsTheClipsLengthAndStaysWithinRange) {
    // A length of zero or NaN falls back to half a second, and 100 s is cut to 30. At 1000 samples
    // a second, 0.25 s gives 250 samples.
    const struct {
        std::string name;
        float seconds, expected;
    } cases[] = {{"Horn", 0.25f, 0.25f},
                 {"EngineLoop", 2, 2},
                 {"Nothing", 0, 0.5f},
                 {"Long", 100, 30},
                 {"NaN", std::nanf(""), 0.5f}};
    for (const auto& c : cases) {
        const ClipSamples s = generateClip(c.name, c.seconds, 1000);
        EXPECT_EQ(s.data.size(), static_cast<size_t>(c.expected * 1000)) << c.name;
        float peak = 0;
        for (float v : s.data)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << c.name;
        EXPECT_LE(peak, 1.0f) << c.name;
    }
    // The samples depend on the name alone for a given length: the same name repeats exactly,
    // another name sounds different.
    EXPECT_EQ(generateClip("A", 1).data, generateClip("A", 1).data);
    EXPECT_NE(generateClip("A", 1).data, generateClip("B", 1).data);
}

TEST_F(AudioMixTest, APlayedClipSoundsForItsLengthThenStops) {
    EXPECT_EQ(rms(take(1000)), 0);
    source->play();
    EXPECT_EQ(mix.soundingVoices(), 1);
    EXPECT_GT(rms(take(5000)), 0.01);
    // The clip lasts 11025 frames. 5000 are already taken, so another 11025 run past its end.
    take(kRate / 2);
    EXPECT_EQ(mix.soundingVoices(), 0);
    EXPECT_EQ(rms(take(1000)), 0);
}

TEST_F(AudioMixTest, VolumeScalesAndMuteSilences) {
    source->setLoop(true);
    source->play();
    const double full = rms(take(4000));
    // Played again so that both measurements start at the same point of the clip and differ only
    // in volume.
    source->play();
    source->setVolume(0.5f);
    EXPECT_NEAR(rms(take(4000)), full / 2, full * 0.02);
    source->setMute(true);
    EXPECT_EQ(rms(take(4000)), 0);
    EXPECT_EQ(mix.soundingVoices(), 1);  // muted sources still play
}

TEST_F(AudioMixTest, PitchChangesHowFastTheClipRunsOut) {
    source->setPitch(2);
    source->play();
    // At double pitch the 0.5 s clip lasts a quarter of a second, about 5513 frames; the 10 extra
    // carry it past the end.
    take(kRate / 4 + 10);
    EXPECT_EQ(mix.soundingVoices(), 0);
    source->setPitch(0.5f);
    source->play();
    // At half pitch the clip needs 22050 frames. These 11035 would finish it at normal pitch but
    // are only about half of it here.
    take(kRate / 2 + 10);
    EXPECT_EQ(mix.soundingVoices(), 1);
}

TEST_F(AudioMixTest, ALoopingClipGoesOnUntilStopped) {
    source->setLoop(true);
    source->play();
    // Two seconds are four passes of the half-second clip.
    take(kRate * 2);
    EXPECT_GT(rms(take(2000)), 0.01);
    source->stop();
    EXPECT_EQ(rms(take(2000)), 0);
}

TEST_F(AudioMixTest, OneShotsLayerAndTheOldestMakesWay) {
    auto blip = std::make_shared<AudioClip>("Blip");
    blip->length = 1;
    // Nothing is mixed between the starts, so no blip can run out by itself; only the limit keeps
    // the count down.
    for (size_t i = 0; i < AudioMix::kOneShotVoices + 5; ++i)
        source->playOneShot(blip);
    EXPECT_EQ(mix.soundingVoices(), static_cast<int>(AudioMix::kOneShotVoices));
    // Stopping the source ends its one-shots too, not just the clip it plays.
    source->stop();
    EXPECT_EQ(mix.soundingVoices(), 0);
    source->playOneShot(blip, 0);  // at no volume: sounds, silently
    EXPECT_EQ(rms(take(1000)), 0);
}

TEST_F(AudioMixTest, ADestroyedSourceIsForgotten) {
    source->setLoop(true);
    source->play();
    source->playOneShot(clip);
    world.destroyImmediate(source->object());
    // TearDown destroys the object behind this pointer, so it must point to a living source again.
    source = &world.createObject("Other").addComponent<AudioSource>();
    EXPECT_EQ(mix.soundingVoices(), 0);
    EXPECT_EQ(rms(take(1000)), 0);
}

}  // namespace
}  // namespace cb::window
