/*
 * Turns a WAV file into mono float samples at the mixer's rate. loadWav() reads the clip's file
 * from the data folder and hands the bytes to decodeWav(), which has checkWavLayout() walk the
 * chunks before SDL sees them, then lets SDL decode and convert. Size limits are tested before the
 * larger steps, and a failure comes back as false with a reason, which loadWav() logs.
 */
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

namespace {

// Reads a little-endian number from its last byte down, at most 4 bytes: 0x44 0xAC gives 0xAC44,
// 44100. The caller makes sure the bytes exist.
uint32_t little(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The sound library takes a chunk's length, or a compressed format's block layout, at its
// word and allocates for it before reading; a header of a few bytes could ask for
// gigabytes. So the chunks are walked here first: each must fit in the file, and the
// samples must be plain PCM or float, which decode to at most the size of the data.
bool checkWavLayout(const uint8_t* bytes, size_t size, std::string& why) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        why = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool format = false;
    for (size_t at = 12; at + 8 <= size;) {
        const uint8_t* id = bytes + at;
        const size_t length = little(bytes + at + 4, 4);
        // Written as a subtraction because the loop's condition keeps at + 8 within size, so it
        // cannot wrap. In a 100-byte file the first chunk, at 12, may claim at most 80 bytes.
        if (length > size - at - 8) {
            why = "damaged: a chunk claims " + std::to_string(length) + " bytes, the file holds " +
                  std::to_string(size - at - 8) + " more";
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (length < 16) {
                why = "damaged: its format chunk is too short";
                return false;
            }
            uint32_t tag = little(bytes + at + 8, 2);
            if (tag == 0xfffe && length >= 40)  // extensible: the sub-format says
                tag = little(bytes + at + 8 + 24, 2);
            if (tag != 1 && tag != 3) {
                why = "in format " + std::to_string(tag) + "; expected PCM or float samples";
                return false;
            }
            format = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!format) {
                why = "damaged: its samples come before their format";
                return false;
            }
            // The walk ends at the first data chunk, even an empty one; what follows it is not
            // examined.
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 14.
        at += 8 + length + (length & 1);
    }
    why = "damaged: it has no samples";
    return false;
}

}  // namespace

bool decodeWav(const uint8_t* bytes, size_t size, int rate, ClipSamples& out, std::string& why) {
    out.rate = rate;
    out.data.clear();
    // The second test keeps the cast to int below in range, whatever the first limit is.
    if (size > kMaxWavBytes || size > static_cast<size_t>(INT32_MAX)) {
        why = "larger than " + std::to_string(kMaxWavBytes >> 20) + " MB";
        return false;
    }
    if (!checkWavLayout(bytes, size, why))
        return false;
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* in = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // The 1 makes SDL close the stream itself, also when loading fails.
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
    // SDL converts in place, and a step may widen the samples, so the buffer needs len_mult times
    // the input: 1 MB with a len_mult of 8 takes 8 MB.
    const size_t work = static_cast<size_t>(length) * static_cast<size_t>(std::max(1, cvt.len_mult));
    if (work > kMaxWavWorkBytes) {
        why = "needs more than " + std::to_string(kMaxWavWorkBytes >> 20) + " MB to convert";
        return false;
    }
    std::vector<Uint8> buf(work);
    std::copy(buffer, buffer + length, buf.begin());
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(length);
    // When nothing needs converting, the copied bytes already are mono floats at `rate`, and their
    // length is cvt.len.
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        why = "cannot convert its samples";
        return false;
    }
    const size_t bytesOut =
        std::min(buf.size(), static_cast<size_t>(std::max(0, cvt.needed ? cvt.len_cvt : cvt.len)));
    // The division drops a last incomplete sample: 10 bytes give 2 floats.
    out.data.resize(bytesOut / sizeof(float));
    if (!out.data.empty())  // a file without samples gives none, and copies nothing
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
