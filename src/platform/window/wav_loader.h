// Sound files for the window's mixer.
#pragma once

#include "platform/window/audio_mix.h"

namespace cb {
class AudioClip;
class DataDir;
}  // namespace cb

namespace cb::window {

// Sounds are short: a file, and what it decodes to, larger than these is refused.
inline constexpr size_t kMaxWavBytes = size_t{32} << 20;
inline constexpr size_t kMaxWavDecodedBytes = size_t{128} << 20;
inline constexpr size_t kMaxWavWorkBytes = size_t{384} << 20;

// The clip's `file`, a WAV file inside the data folder, as mono samples at `rate`. Empty
// (with a warning) when the clip names a file that cannot be read, is not a regular file,
// lies outside the folder or is over the limits above; empty without one when it names
// none.
ClipSamples loadWav(const AudioClip& clip, const DataDir* data, int rate);

// A WAV file held in memory as mono samples at `rate`; false with `why` set when it
// cannot be (`out` is then empty).
bool decodeWav(const uint8_t* bytes, size_t size, int rate, ClipSamples& out, std::string& why);

}  // namespace cb::window
