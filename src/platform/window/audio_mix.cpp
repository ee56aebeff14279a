/*
 * Turns clips into mono samples and mixes the playing voices into a stereo float buffer. The
 * source callbacks look samples up in a bank first, then take the lock only to fill in or change a
 * voice; mix() holds the same lock while it advances them. A source has one main voice, restarted
 * by each played(), while one-shots share a fixed ring of slots. Voices keep the source's address
 * for comparison only and copy its settings, so the mixing thread never reads an AudioSource.
 */
#include "platform/window/audio_mix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"

namespace cb::window {

ClipSamples generateClip(const std::string& name, float seconds, int rate) {
    // Written as a negation so that NaN also falls back to half a second.
    if (!(seconds > 0))
        seconds = 0.5f;
    seconds = std::min(seconds, 30.0f);
    ClipSamples clip;
    clip.rate = rate;
    const auto n = static_cast<size_t>(seconds * static_cast<float>(rate));
    clip.data.resize(n);
    // This is the 32-bit FNV-1a hash; unsigned char keeps it the same whether or not plain char is
    // signed.
    uint32_t hash = 2166136261u;
    for (unsigned char ch : name)
        hash = (hash ^ ch) * 16777619u;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const bool engine = name.find("ngine") != std::string::npos;
    // The hash picks one of 24 semitones from 220 Hz up: remainder 0 gives 220 Hz, 12 gives 440
    // Hz.
    const double freq = engine ? 90.0 : 220.0 * std::pow(2.0, (hash % 24) / 12.0);
    const bool struck = seconds < 2;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        if (engine) {
            // A soft buzz: a few harmonics of the firing rate.
            s = 0.5 * std::sin(kTwoPi * freq * t) + 0.25 * std::sin(kTwoPi * 2 * freq * t) +
                0.12 * std::sin(kTwoPi * 3 * freq * t);
        } else {
            s = 0.6 * std::sin(kTwoPi * freq * t) + 0.2 * std::sin(kTwoPi * 2 * freq * t);
            if (struck)
                s *= std::exp(-4.0 * t / seconds);
        }
        // Short fades at both ends, so starts and stops do not click.
        const double edge = std::min(t, seconds - t);
        // The gain ramps over 5 ms: 1 ms from either end it is 0.2.
        s *= std::clamp(edge / 0.005, 0.0, 1.0);
        clip.data[i] = static_cast<float>(s * 0.5);
    }
    return clip;
}

AudioMix::AudioMix(int outputRate, Loader loader)
    : rate_(outputRate > 0 ? outputRate : 44100), loader_(std::move(loader)) {
    // Makes room for 64 sources up front, so the table does not rehash under the lock until there
    // are more.
    voices_.reserve(64);
}

std::shared_ptr<const ClipSamples> AudioMix::samplesOf(const AudioClip& clip) {
    // Keyed by what the clip is, not where it lives: a later scene's clip may reuse the
    // address of an unloaded one.
    std::string key = clip.name() + '\n' + clip.file + '\n' + std::to_string(clip.length);
    auto it = bank_.find(key);
    if (it != bank_.end())
        return it->second;
    auto samples = std::make_shared<ClipSamples>(loader_ ? loader_(clip)
                                                         : generateClip(clip.name(), clip.length));
    // Entries stay for the life of the mixer, and voices share them by pointer, so a replay copies
    // no samples.
    bank_.emplace(std::move(key), samples);
    return samples;
}

void AudioMix::copySettings(Voice& v, const AudioSource& s) {
    v.volume = s.volume();
    v.pitch = s.pitch();
    v.mute = s.mute();
    v.loop = s.loop();
}

void AudioMix::played(AudioSource& source) {
    if (!source.clip())
        return;
    // Clips are decoded outside the lock: the device thread never waits for a file.
    auto samples = samplesOf(*source.clip());
    std::lock_guard guard(lock_);
    // Creates the voice on the source's first play and reuses it afterwards, so playing again
    // restarts the sound instead of layering it.
    Voice& v = voices_[&source];
    v.source = &source;
    v.samples = std::move(samples);
    v.position = 0;
    v.playing = true;
    copySettings(v, source);
}

void AudioMix::playedOneShot(AudioSource& source, const AudioClip& clip, float volumeScale) {
    auto samples = samplesOf(clip);
    std::lock_guard guard(lock_);
    // A free voice, else the oldest one makes way.
    size_t slot = nextOneShot_;
    for (size_t k = 0; k < kOneShotVoices; ++k) {
        if (!oneShots_[k].playing) {
            slot = k;
            break;
        }
    }
    // With all slots busy, the next one-shot takes the slot after the one filled last; after slot
    // 31 comes slot 0.
    nextOneShot_ = (slot + 1) % kOneShotVoices;
    Voice& v = oneShots_[slot];
    v.source = &source;
    v.samples = std::move(samples);
    v.position = 0;
    v.playing = true;
    copySettings(v, source);
    // The scale is folded in once, here, and a negative one counts as silence.
    v.volume = source.volume() * std::max(volumeScale, 0.0f);
    v.loop = false;
}

void AudioMix::stopped(AudioSource& source) {
    std::lock_guard guard(lock_);
    if (auto it = voices_.find(&source); it != voices_.end())
        it->second.playing = false;
    for (Voice& v : oneShots_) {
        if (v.source == &source)
            v.playing = false;
    }
}

// Position and playing state are left alone, so a sound carries on from where it is with the new
// settings.
void AudioMix::changed(AudioSource& source) {
    std::lock_guard guard(lock_);
    if (auto it = voices_.find(&source); it != voices_.end())
        copySettings(it->second, source);
    for (Voice& v : oneShots_) {
        if (v.source == &source && v.playing) {
            // A one-shot keeps its own volume scale; mute and pitch follow the source.
            v.mute = source.mute();
            v.pitch = source.pitch();
        }
    }
}

// The address must be forgotten here: a later source allocated at the same place would otherwise
// match the old voices.
void AudioMix::removed(AudioSource& source) {
    std::lock_guard guard(lock_);
    voices_.erase(&source);
    for (Voice& v : oneShots_) {
        if (v.source == &source) {
            v.playing = false;
            v.source = nullptr;
        }
    }
}

// Runs with the lock held by mix(). The position carries over between calls, so a voice continues
// seamlessly from one buffer to the next.
bool AudioMix::mixVoice(Voice& v, float* out, int frames) {
    const std::vector<float>& d = v.samples->data;
    if (d.empty())
        return false;
    const double size = static_cast<double>(d.size());
    // Clip samples to advance per output frame: a 22050 Hz clip at pitch 1 on 44100 Hz output
    // steps by 0.5. The sign of the pitch is dropped, so playback runs forward.
    const double step = std::fabs(static_cast<double>(v.pitch)) * v.samples->rate / rate_;
    // A muted voice still advances, so unmuting resumes where the sound would have been.
    const float gain = v.mute ? 0.0f : v.volume;
    for (int i = 0; i < frames; ++i) {
        if (v.position >= size) {
            if (!v.loop)
                return false;
            // Keeps the overshoot so the loop stays in time: position 100.5 in 100 samples becomes
            // 0.5.
            v.position = std::fmod(v.position, size);
        }
        const auto k = static_cast<size_t>(v.position);
        const float frac = static_cast<float>(v.position - static_cast<double>(k));
        // The last sample blends towards the first when looping, and towards itself otherwise,
        // which keeps the index in bounds.
        const float a = d[k], b = d[k + 1 < d.size() ? k + 1 : (v.loop ? 0 : k)];
        const float s = (a + (b - a) * frac) * gain;
        out[2 * i] += s;
        out[2 * i + 1] += s;
        v.position += step;
    }
    return true;
}

void AudioMix::mix(float* out, int frames) {
    std::fill(out, out + 2 * static_cast<size_t>(std::max(frames, 0)), 0.0f);
    std::lock_guard guard(lock_);
    for (auto& [source, v] : voices_) {
        if (v.playing && v.samples)
            v.playing = mixVoice(v, out, frames);
    }
    for (Voice& v : oneShots_) {
        if (v.playing && v.samples)
            v.playing = mixVoice(v, out, frames);
    }
    // Voices add up without limit until here, so loud sums are cut to the -1..1 range.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int AudioMix::soundingVoices() const {
    std::lock_guard guard(lock_);
    int n = 0;
    for (const auto& [source, v] : voices_)
        n += v.playing ? 1 : 0;
    for (const Voice& v : oneShots_)
        n += v.playing ? 1 : 0;
    return n;
}

}  // namespace cb::window
