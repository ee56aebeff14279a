// A sound, declared in scene data:
//     {"name": "Horn", "kind": "AudioClip", "length": 1.5, "file": "sounds/horn.ogg"}
// `length` (seconds at pitch 1) is what a headless run times playback against; the window
// decodes `file`.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/asset.h"

namespace cb {

class AudioClip : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override;

    float length = 0;
    std::string file;
};

}  // namespace cb
