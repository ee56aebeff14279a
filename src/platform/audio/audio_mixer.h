// What really makes the sound: a service that the desktop front-end implements and sets on
// world.services().audio. Audio sources tell it what they do; headless there is none and
// sources only keep time. Calls come on the main thread, from inside the frame.
#pragma once

namespace cb {

class AudioClip;
class AudioSource;

class AudioMixer {
  public:
    virtual ~AudioMixer() = default;
    // The source's clip starts from its beginning (a playing one restarts).
    virtual void played(AudioSource& source) = 0;
    // `clip` plays once on the source, layered over what it already plays.
    virtual void playedOneShot(AudioSource& source, const AudioClip& clip, float volumeScale) = 0;
    // Everything on the source stops: stop(), or the source was disabled.
    virtual void stopped(AudioSource& source) = 0;
    // Volume, pitch, mute or loop changed; read them from the source.
    virtual void changed(AudioSource& source) = 0;
    // The source is being destroyed; forget it.
    virtual void removed(AudioSource& source) = 0;
};

}  // namespace cb
