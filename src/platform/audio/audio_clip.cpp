#include "platform/audio/audio_clip.h"

#include "platform/core/asset_registry.h"

namespace cb {

CB_REGISTER_ASSET(AudioClip, b) {
    b.field("length", &AudioClip::length);
    b.field("file", &AudioClip::file);
}

}  // namespace cb
