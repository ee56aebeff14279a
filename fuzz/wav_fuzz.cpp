// The WAV reader on arbitrary bytes: mono samples at the mixer's rate, or a reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/wav_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cb::window::ClipSamples samples;
    std::string why;
    if (cb::window::decodeWav(data, size, 44100, samples, why) && samples.rate != 44100)
        __builtin_trap();
    return 0;
}
