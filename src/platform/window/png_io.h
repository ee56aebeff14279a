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

// Reads any PNG as 8-bit RGBA. Returns an empty string, or what went wrong (`out` is then
// left empty).
std::string readPng(const std::string& file, Pixels& out);

}  // namespace cb::window
