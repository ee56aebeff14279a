#include "platform/audio/audio_clip.h"

#include "platform/core/asset_registry.h"

namespace cb {

// Out of line so that the class's vtable, and with it this registration, is linked
// wherever the class is used.
std::string_view AudioClip::kind() const {
    return "AudioClip";
}

CB_REGISTER_ASSET(AudioClip, b) {
    b.field("length", &AudioClip::length);
    b.field("file", &AudioClip::file);
}

}  // namespace cb
