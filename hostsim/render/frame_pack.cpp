// Packing a world's rows for a stream or an encoder.
#include "render/frame_pack.h"

#include <cstring>

#include "support/pixel_order.h"

namespace hostsim {

namespace {

// c * a / 255 rounded to nearest, exactly, for every 8-bit c and a, without a division.
inline std::uint8_t timesAlpha(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t t = c * a + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

// Host pixels (A, R, G, B) into R, G, B over black.
void argbOverBlack(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t a = src[4 * i];
        const std::uint8_t r = timesAlpha(src[4 * i + 1], a), g = timesAlpha(src[4 * i + 2], a), b = timesAlpha(src[4 * i + 3], a);
        dst[3 * i] = r, dst[3 * i + 1] = g, dst[3 * i + 2] = b;
    }
}

}  // namespace

std::size_t packedSize(int width, int height, PackedOrder order) {
    return std::size_t(width) * std::size_t(height) * (order == PackedOrder::RgbOverBlack ? 3 : 4);
}

void rgbaOverBlack(const std::uint8_t* rgba, std::uint8_t* into, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t a = rgba[4 * i + 3];
        const std::uint8_t r = timesAlpha(rgba[4 * i], a), g = timesAlpha(rgba[4 * i + 1], a), b = timesAlpha(rgba[4 * i + 2], a);
        into[3 * i] = r, into[3 * i + 1] = g, into[3 * i + 2] = b;
    }
}

std::size_t packWorld(const World& world, PackedOrder order, std::uint8_t* into) {
    const std::size_t pixels = std::size_t(world.def.width), rowbytes = std::size_t(world.def.rowbytes);
    const std::size_t row = packedSize(world.def.width, 1, order);
    for (int y = 0; y < world.def.height; ++y) {
        const std::uint8_t* src = world.bytes.data() + rowbytes * std::size_t(y);
        std::uint8_t* dst = into + row * std::size_t(y);
        switch (order) {
            case PackedOrder::Rgba: argbToRgba(src, dst, pixels); break;
            case PackedOrder::Bgra: argbToBgra(src, dst, pixels); break;
            case PackedOrder::RgbOverBlack: argbOverBlack(src, dst, pixels); break;
        }
    }
    return packedSize(world.def.width, world.def.height, order);
}

}  // namespace hostsim
