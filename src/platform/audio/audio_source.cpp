/*
 * Keeps time for a source's clip and its layered one-shots, whether or not a mixer is there to
 * make them heard. Positions lie on one playhead counted in clip seconds, which runs on from a
 * stored value and time mark at the current pitch. The clip's start and the one-shots' ends are
 * points on that line, so isPlaying() and time() work out their answers when asked, with no
 * per-frame update. Operations that move the line's reference points fold it to the present first,
 * and the mixer, when set, is told after the state has changed.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_mixer.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace cb {

namespace {
// Layered one-shots a source keeps track of; the oldest makes way beyond this.
constexpr size_t kMaxOneShots = 32;
}  // namespace

CB_REGISTER_COMPONENT(AudioSource, b) {
    AudioSource::describe(b);
}

void AudioSource::describe(TypeBuilder<AudioSource>& b) {
    b.field("clip", &AudioSource::clip_);
    b.field("volume", &AudioSource::volume_);
    b.field("pitch", &AudioSource::pitch_);
    b.field("mute", &AudioSource::mute_);
    b.field("loop", &AudioSource::loop_);
    b.field("playOnAwake", &AudioSource::playOnAwake_);
}

AudioMixer* AudioSource::mixer() const {
    return world().services().audio;
}

double AudioSource::now() const {
    return world().clock().realTime();
}

// Pitch counts by magnitude, so a negative one still moves forward: from 2 at mark 10 with pitch
// -1.5, time 12 gives 2 + 2 * 1.5 = 5.
double AudioSource::playhead(double at) const {
    return playhead_ + (at - mark_) * std::fabs(static_cast<double>(pitch_));
}

void AudioSource::fold() {
    const double at = now();
    playhead_ = playhead(at);
    mark_ = at;
}

// playing_ stays set when a clip runs out, so the end of a non-looping clip is found here by
// comparing lengths.
bool AudioSource::clipSounds(double head) const {
    return playing_ && clip_ && (loop_ || head - start_ < clip_->length);
}

float AudioSource::volume() const {
    return std::clamp(volume_, 0.0f, 1.0f);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_)
        return;
    // Stops while clip_ is still the old one, since start_ only has meaning against that clip's
    // length.
    if (playing_ || !oneShotEnds_.empty())
        stop();
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float volume) {
    // std::clamp would let NaN through.
    if (std::isnan(volume)) {
        logWarning("AudioSource on \"", object().path(), "\": volume must be a number");
        return;
    }
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (AudioMixer* m = mixer())
        m->changed(*this);
}

void AudioSource::setPitch(float pitch) {
    if (!std::isfinite(pitch)) {
        logWarning("AudioSource on \"", object().path(), "\": pitch must be a finite number");
        return;
    }
    // Banks the time elapsed at the old pitch; otherwise the new pitch would apply to it
    // retroactively.
    fold();
    pitch_ = pitch;
    if (AudioMixer* m = mixer())
        m->changed(*this);
}

void AudioSource::setMute(bool mute) {
    mute_ = mute;
    if (AudioMixer* m = mixer())
        m->changed(*this);
}

void AudioSource::setLoop(bool loop) {
    if (loop == loop_)
        return;
    fold();
    // With start 0, playhead 7 and length 3, start_ becomes 6: time() still reads 1 and 2 clip
    // seconds remain.
    if (clipSounds(playhead_) && loop_ && clip_->length > 0) {
        // Keep the position within the current pass, which now becomes the last one.
        start_ = playhead_ - std::fmod(playhead_ - start_, static_cast<double>(clip_->length));
    }
    loop_ = loop;
    if (AudioMixer* m = mixer())
        m->changed(*this);
}

bool AudioSource::usable(const char* action) {
    if (isActiveAndEnabled())
        return true;
    if (!warned_) {
        warned_ = true;  // once: callers repeat this every frame
        logWarning("AudioSource on \"", object().path(), "\" cannot ", action,
                   " while disabled or inactive");
    }
    return false;
}

void AudioSource::play() {
    if (!usable("play"))
        return;
    if (!clip_) {
        logWarning("AudioSource on \"", object().path(), "\" has no clip to play");
        return;
    }
    fold();
    start_ = playhead_;
    playing_ = true;
    if (AudioMixer* m = mixer())
        m->played(*this);
}

void AudioSource::stop() {
    playing_ = false;
    oneShotEnds_.clear();
    if (AudioMixer* m = mixer())
        m->stopped(*this);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!usable("play a one-shot"))
        return;
    if (!clip) {
        logWarning("AudioSource on \"", object().path(), "\": playOneShot without a clip");
        return;
    }
    fold();
    const double head = playhead_;
    // Room for the most at once, taken once, so that layering never allocates in a frame.
    if (oneShotEnds_.capacity() < kMaxOneShots)
        oneShotEnds_.reserve(kMaxOneShots);
    std::erase_if(oneShotEnds_, [head](double end) { return end <= head; });
    // Drops the one started first, which need not be the next to end.
    if (oneShotEnds_.size() >= kMaxOneShots)
        oneShotEnds_.erase(oneShotEnds_.begin());
    oneShotEnds_.push_back(head + clip->length);
    if (AudioMixer* m = mixer()) {
        // std::max(NaN, 0) returns NaN, hence the separate test.
        m->playedOneShot(*this, *clip,
                         std::isnan(volumeScale) ? 0.0f : std::max(volumeScale, 0.0f));
    }
}

bool AudioSource::isPlaying() const {
    const double head = playhead(now());
    if (clipSounds(head))
        return true;
    return std::any_of(oneShotEnds_.begin(), oneShotEnds_.end(),
                       [head](double end) { return end > head; });
}

double AudioSource::time() const {
    const double head = playhead(now());
    if (!clipSounds(head))
        return 0;
    // Only the clip counts here; one-shots have no position to report. A looping clip of length 3
    // at position 7 reads 1, and length 0 is kept away from fmod, which would give NaN.
    const double position = head - start_;
    const double length = clip_->length;
    if (loop_)
        return length > 0 ? std::fmod(position, length) : 0;
    return std::min(position, length);
}

void AudioSource::onEnable() {
    volume_ = volume();  // scene data is not clamped on the way in
    // Runs at every enable, not just the first; testing clip_ here avoids play()'s warning for a
    // source without one.
    if (playOnAwake_ && clip_)
        play();
}

void AudioSource::onDisable() {
    if (playing_ || !oneShotEnds_.empty())
        stop();
}

void AudioSource::onDestroy() {
    if (AudioMixer* m = mixer())
        m->removed(*this);
}

}  // namespace cb
