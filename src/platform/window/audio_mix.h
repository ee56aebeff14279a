// The sound the window plays: an AudioMixer that keeps a voice per audio source (its clip,
// volume, pitch, mute and loop) and a fixed set of one-shot voices, and mixes them into a
// buffer on request. The audio device calls mix() from its own thread; the sources call
// the AudioMixer operations from the main thread; a lock keeps the two apart.
//
// Clips are turned into samples once, on first use, by the loader: a WAV file when the
// clip names one and it can be read, otherwise a waveform made from the clip's name and
// length (see generateClip), so every clip is heard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_mixer.h"

namespace cb {
class AudioClip;
}

namespace cb::window {

struct ClipSamples {
    int rate = 22050;
    std::vector<float> data;  // mono, -1..1
};

// A clip of `seconds` (0 or less: half a second; at most 30) made from `name`: a low
// engine hum for names with "ngine" in them, else a tone whose pitch comes from the name,
// struck and fading for short clips, steady for long ones.
ClipSamples generateClip(const std::string& name, float seconds, int rate = 22050);

class AudioMix : public AudioMixer {
  public:
    using Loader = std::function<ClipSamples(const AudioClip&)>;
    static constexpr size_t kOneShotVoices = 32;

    // `loader` nullptr: every clip is generated.
    explicit AudioMix(int outputRate, Loader loader = nullptr);

    void played(AudioSource& source) override;
    void playedOneShot(AudioSource& source, const AudioClip& clip, float volumeScale) override;
    void stopped(AudioSource& source) override;
    void changed(AudioSource& source) override;
    void removed(AudioSource& source) override;

    // Decodes or makes the clip's samples now, so its first play costs a frame nothing.
    void prepare(const AudioClip& clip) { samplesOf(clip); }

    // Mixes `frames` stereo frames into `out` (2 floats a frame), replacing its content.
    void mix(float* out, int frames);

    // Voices that sound now (sources and one-shots), for tests.
    int soundingVoices() const;

  private:
    struct Voice {
        const void* source = nullptr;
        std::shared_ptr<const ClipSamples> samples;
        double position = 0;  // in clip samples
        float volume = 1;
        float pitch = 1;
        bool mute = false;
        bool loop = false;
        bool playing = false;
    };
    std::shared_ptr<const ClipSamples> samplesOf(const AudioClip& clip);
    static void copySettings(Voice& v, const AudioSource& s);
    // Adds one voice into `out`; false when it has come to its end.
    bool mixVoice(Voice& v, float* out, int frames);

    int rate_;
    Loader loader_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const ClipSamples>> bank_;  // main thread
    std::unordered_map<const AudioSource*, Voice> voices_;
    Voice oneShots_[kOneShotVoices];
    size_t nextOneShot_ = 0;
};

}  // namespace cb::window
