// The PNG reader on arbitrary bytes: a picture or a reason, within the size limits.
#include <cstddef>
#include <cstdint>

#include "platform/window/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cb::window::Pixels pixels;
    const std::string why = cb::window::readPngBytes(data, size, "fuzz.png", pixels);
    if (why.empty() && pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4)
        __builtin_trap();  // a picture whose pixels do not match its size
    return 0;
}
