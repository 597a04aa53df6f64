// The fast PNG setting without libpng's per-byte passes: the same file, a quarter of the work.
#pragma once

#include <cstdio>
#include <string>

#include "files/png_io.h"

namespace hostsim {

class FrameHasher;

// Writes rows as the 8-bit RGBA PNG that libpng writes at PngCompression::Fast, byte for byte
// (zlib level 1 run-length, the Up filter on every row, IDAT chunks of 8 KiB, libpng's window and
// header for small images; tests/hostsim/test_png_io.cpp compares the two). Each row is turned into
// RGBA, filtered, summed for the zlib trailer and handed to zlib in one pass while it is in the
// cache; when hasher is given it takes every RGBA row in that pass too. rows must hold at least
// one pixel. Throws Error naming the file with the system's reason; the file is not closed.
void encodeFastPng(std::FILE* file, const PixelRows& rows, const std::string& name, FrameHasher* hasher = nullptr);

}  // namespace hostsim
