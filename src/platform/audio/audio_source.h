// Plays audio clips on its object.
//
// play() starts the clip from its beginning (restarting a playing one); playOneShot()
// layers a clip once over whatever plays; stop() ends both. isPlaying() is true while the
// clip or a one-shot still sounds: a looping clip until stopped, otherwise for its length
// divided by |pitch| of real (unscaled) time, so pausing the game does not pause sound and
// a pitch of 0 holds the sound forever. A muted or silent source still plays. Disabling
// the source stops it; enabling it plays the clip when "playOnAwake" is set.
//
// Headless that timing is all there is; with an AudioMixer service the source also tells
// it what to play (see audio_mixer.h).
//     {"type": "AudioSource", "clip": "Engine", "volume": 0.8, "loop": true}
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/component.h"
#include "platform/core/type_registry.h"

namespace cb {

class AudioMixer;

class AudioSource : public Component {
  public:
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops what the source plays.
    void setClip(std::shared_ptr<AudioClip> clip);
    float volume() const;          // 0..1
    void setVolume(float volume);  // clamped to 0..1; not a number: refused
    float pitch() const { return pitch_; }
    void setPitch(float pitch);  // not a number: refused
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool play) { playOnAwake_ = play; }

    void play();
    void stop();
    // Plays `clip` once at volume() * volumeScale (volumeScale clamped to 0 and up).
    void playOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1);
    bool isPlaying() const;
    // Position in the clip, in clip seconds; 0 when the clip does not play.
    double time() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void describe(TypeBuilder<AudioSource>& b);

  private:
    // Clip seconds played since the source was made, at real time `now`; it advances at
    // |pitch| and is folded whenever the pitch changes.
    double playhead(double now) const;
    double now() const;
    void fold();
    bool clipSounds(double playhead) const;
    bool usable(const char* action);
    AudioMixer* mixer() const;

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool mute_ = false;
    bool loop_ = false;
    bool playOnAwake_ = true;

    bool playing_ = false;
    bool warned_ = false;
    double playhead_ = 0;
    double mark_ = 0;                  // real time at which playhead_ was taken
    double start_ = 0;                 // playhead at which the clip started
    std::vector<double> oneShotEnds_;  // playheads at which the layered one-shots end
};

}  // namespace cb
