#include "platform/window/wav_loader.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"
#include "platform/scenes/data_dir.h"

namespace cb::window {

bool decodeWav(const uint8_t* bytes, size_t size, int rate, ClipSamples& out, std::string& why) {
    out.rate = rate;
    out.data.clear();
    if (size > kMaxWavBytes || size > static_cast<size_t>(INT32_MAX)) {
        why = "larger than " + std::to_string(kMaxWavBytes >> 20) + " MB";
        return false;
    }
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* in = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!in || !SDL_LoadWAV_RW(in, 1, &wav, &buffer, &length)) {
        why = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        return false;
    }
    struct Free {
        Uint8* buffer;
        ~Free() { SDL_FreeWAV(buffer); }
    } free{buffer};
    if (length > kMaxWavDecodedBytes) {
        why = "decodes to more than " + std::to_string(kMaxWavDecodedBytes >> 20) + " MB";
        return false;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 1, rate) < 0) {
        why = "cannot convert its format";
        return false;
    }
    const size_t work = static_cast<size_t>(length) * static_cast<size_t>(std::max(1, cvt.len_mult));
    if (work > kMaxWavWorkBytes) {
        why = "needs more than " + std::to_string(kMaxWavWorkBytes >> 20) + " MB to convert";
        return false;
    }
    std::vector<Uint8> buf(work);
    std::copy(buffer, buffer + length, buf.begin());
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        why = "cannot convert its samples";
        return false;
    }
    const size_t bytesOut =
        std::min(buf.size(), static_cast<size_t>(std::max(0, cvt.needed ? cvt.len_cvt : cvt.len)));
    out.data.resize(bytesOut / sizeof(float));
    std::memcpy(out.data.data(), buf.data(), out.data.size() * sizeof(float));
    return true;
}

ClipSamples loadWav(const AudioClip& clip, const DataDir* data, int rate) {
    ClipSamples out;
    out.rate = rate;
    if (clip.file.empty() || !data)
        return out;
    std::string bytes;
    std::string why;
    if (!data->read(clip.file, bytes, &why, kMaxWavBytes)) {
        logWarning("audio clip \"", clip.name(), "\": ", why);
        return out;
    }
    if (!decodeWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rate, out, why)) {
        logWarning("audio clip \"", clip.name(), "\": \"", clip.file, "\" is ", why);
        out.data.clear();
    }
    return out;
}

}  // namespace cb::window
