#include "platform/window/wav_loader.h"

#include <SDL.h>

#include <filesystem>

#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"
#include "platform/scenes/data_dir.h"

namespace cb::window {
namespace {

constexpr uintmax_t kMaxBytes = 64u << 20;

}  // namespace

ClipSamples loadWav(const AudioClip& clip, const DataDir* data, int rate) {
    ClipSamples out;
    out.rate = rate;
    if (clip.file.empty() || !data)
        return out;
    std::string why;
    auto path = data->resolve(clip.file, &why);
    std::error_code ec;
    if (path && std::filesystem::file_size(*path, ec) > kMaxBytes && !ec)
        why = "\"" + clip.file + "\" is larger than 64 MB";
    if (!path || !why.empty()) {
        logWarning("audio clip \"", clip.name(), "\": ", why);
        return out;
    }
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path->c_str(), &wav, &buffer, &length)) {
        logWarning("audio clip \"", clip.name(), "\": cannot read \"", clip.file,
                   "\" as a WAV file (", SDL_GetError(), ")");
        return out;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 1, rate) < 0) {
        SDL_FreeWAV(buffer);
        logWarning("audio clip \"", clip.name(), "\": cannot convert \"", clip.file, "\"");
        return out;
    }
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        logWarning("audio clip \"", clip.name(), "\": cannot convert \"", clip.file, "\"");
        return out;
    }
    const int bytes = cvt.needed ? cvt.len_cvt : cvt.len;
    const auto* f = reinterpret_cast<const float*>(work.data());
    out.data.assign(f, f + bytes / static_cast<int>(sizeof(float)));
    return out;
}

}  // namespace cb::window
