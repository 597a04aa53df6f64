// 8-bit RGBA images in and out of PNG files, bytes exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// Straight-alpha RGBA, 4 bytes a pixel, rows width * 4 apart.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Any PNG, converted to 8-bit RGBA (palette, grey and 16-bit images included). Throws Error.
Image readPng(const std::string& path);
// Written through writeFileSafely: a file is whole or untouched, a stream gets the PNG. Throws Error.
void writePng(const std::string& path, const Image& image);

}  // namespace hostsim
