// Rows of 8-bit pixels in memory, in one of the two byte orders the host and its callers use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {

// Byte order of 8-bit pixels in memory: an Image's (and a frei0r frame's) R, G, B, A, or the
// host's A, R, G, B (PF_Pixel).
enum class PixelOrder { Rgba, Argb };

// Rows of 8-bit pixels, rowbytes apart (padding after each row is neither read nor written).
struct PixelRows {
    std::uint8_t* base = nullptr;
    std::size_t rowbytes = 0;
    int width = 0;
    int height = 0;
    PixelOrder order = PixelOrder::Rgba;
};

}  // namespace hostsim
