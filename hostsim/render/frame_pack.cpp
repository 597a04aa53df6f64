// Packing a world's rows for a stream or an encoder.
#include "render/frame_pack.h"

#include "support/pixel_order.h"

namespace hostsim {

std::size_t packedSize(const World& world) { return std::size_t(world.def.width) * 4 * std::size_t(world.def.height); }

std::size_t packWorld(const World& world, PackedOrder order, std::uint8_t* into) {
    const std::size_t row = std::size_t(world.def.width) * 4, rowbytes = std::size_t(world.def.rowbytes);
    const std::size_t pixels = std::size_t(world.def.width);
    for (int y = 0; y < world.def.height; ++y) {
        const std::uint8_t* src = world.bytes.data() + rowbytes * std::size_t(y);
        std::uint8_t* dst = into + row * std::size_t(y);
        if (order == PackedOrder::Rgba) {
            argbToRgba(src, dst, pixels);
        } else {
            argbToBgra(src, dst, pixels);
        }
    }
    return packedSize(world);
}

}  // namespace hostsim
