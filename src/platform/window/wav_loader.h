// Sound files for the window's mixer.
#pragma once

#include "platform/window/audio_mix.h"

namespace cb {
class AudioClip;
class DataDir;
}  // namespace cb

namespace cb::window {

// The clip's `file`, a WAV file inside the data folder, as mono samples at `rate`. Empty
// (with a warning) when the clip names a file that cannot be read, lies outside the
// folder or is over 64 MB; empty without one when it names none.
ClipSamples loadWav(const AudioClip& clip, const DataDir* data, int rate);

}  // namespace cb::window
