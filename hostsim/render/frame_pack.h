// A rendered frame as a stream or an encoder takes it: rows without padding, straight RGBA or BGRA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/frame_render.h"

namespace hostsim {

enum class PackedOrder { Rgba, Bgra };

// Bytes of a packed frame of the world's size.
std::size_t packedSize(const World& world);
// The world's pixels into into (packedSize bytes), which may be the world's own bytes: rows move
// only towards the start, each after it was read. Returns packedSize.
std::size_t packWorld(const World& world, PackedOrder order, std::uint8_t* into);

}  // namespace hostsim
