// The pixel walk written out literally, one pixel at a time through a scratch pixel: the yardstick
// for the fast walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace spanlet::test {

inline void referenceUnpremultiply(const std::uint8_t* data, std::ptrdiff_t stride, std::uint8_t* base,
                                   std::ptrdiff_t rowbytes, int width, int height) {
    unsigned char scratch[4];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t w;
            std::memcpy(&w, data + 4 * x, 4);
            const unsigned a = w >> 24;
            scratch[0] = static_cast<unsigned char>(a);
            scratch[1] = static_cast<unsigned char>((w >> 16) & 255u);
            scratch[2] = static_cast<unsigned char>((w >> 8) & 255u);
            scratch[3] = static_cast<unsigned char>(w & 255u);
            if (a != 0 && a != 255) {
                for (int k = 1; k < 4; ++k) {
                    const unsigned q = scratch[k] * 255u / a;
                    scratch[k] = static_cast<unsigned char>(q >= 255u ? 255u : q);
                }
            }
            std::memcpy(base + y * rowbytes + 4 * x, scratch, 4);
        }
        data += stride;
    }
}

}  // namespace spanlet::test
