// The content hash of a frame: XXH3-64 (libxxhash) of its straight RGBA bytes, rows top to bottom
// without padding, as 16 lowercase hex digits.
#pragma once

#include <cstddef>
#include <string>

#include "files/png_io.h"

namespace hostsim {

constexpr const char* kFrameHashName = "XXH3-64";

std::string frameHash(const Image& image);
// The same hash of any bytes (a farm job's frozen project).
std::string contentHash(const void* data, std::size_t size);
// The same value for rows in either byte order (the host's ARGB rows are hashed as RGBA).
std::string frameHash(const PixelRows& rows);

}  // namespace hostsim
