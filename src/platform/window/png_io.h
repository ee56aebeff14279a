// PNG files: the window's screenshots and the textures it loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::window {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Writes `pixels` as an 8-bit RGBA PNG. Returns an empty string, or what went wrong.
std::string writePng(const std::string& file, const Pixels& pixels);

// Pictures are textures of a small game: anything larger is damaged or hostile, and is
// refused before its pixels are allocated.
inline constexpr size_t kMaxPngBytes = size_t{16} << 20;
inline constexpr uint32_t kMaxPngSide = 4096;

// Reads any PNG as 8-bit RGBA. Returns an empty string, or what went wrong (`out` is then
// left empty). Only a regular file of at most kMaxPngBytes, at most kMaxPngSide pixels
// each way, is read; a pipe or device is refused without waiting on it.
std::string readPng(const std::string& file, Pixels& out);
// The same for a PNG held in memory; `name` is what messages call it.
std::string readPngBytes(const uint8_t* bytes, size_t size, const std::string& name,
                         Pixels& out);

}  // namespace cb::window
