// A rendered frame as a stream or an encoder takes it: rows without padding, straight RGBA or
// BGRA, or RGB over black for a video without alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/frame_render.h"

namespace hostsim {

// RgbOverBlack: three bytes a pixel, each colour times its alpha (c * a / 255, rounded): the
// frame shown over black, as a video without alpha shows it.
enum class PackedOrder { Rgba, Bgra, RgbOverBlack };

// Bytes of a packed frame of width x height in that order.
std::size_t packedSize(int width, int height, PackedOrder order);
// The world's pixels into into (packedSize bytes), which may be the world's own bytes: every byte
// moves only towards the start, after it was read. Returns packedSize.
std::size_t packWorld(const World& world, PackedOrder order, std::uint8_t* into);
// Straight RGBA pixels into RGB over black, in place (into may be rgba).
void rgbaOverBlack(const std::uint8_t* rgba, std::uint8_t* into, std::size_t pixels);

}  // namespace hostsim
