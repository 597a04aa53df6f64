// Byte order of 8-bit pixels: the host's A, R, G, B words to the R, G, B, A of files and streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {

// pixels four-byte pixels of src (A, R, G, B) into dst (R, G, B, A); src and dst may be the same.
// A rotation of each 32-bit word, which compilers turn into vector shifts: about memcpy's speed.
void argbToRgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);
// The same into B, G, R, A: each word's bytes reversed.
void argbToBgra(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace hostsim
