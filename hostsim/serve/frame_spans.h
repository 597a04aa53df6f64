// A frame as the spans of its rows that hold anything: the preview page's transport, where a
// frame of lines over transparency is mostly transparent black and need not cross the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "files/png_io.h"

namespace hostsim {

// Every number 32-bit little-endian: the span count N; N pairs (the span's first pixel as
// y * width + x, its length in pixels), each inside one row, in row order and left to right;
// then every span's pixels as straight-alpha R, G, B, A bytes, in the same order. Each pixel
// outside the spans is 0, 0, 0, 0, so the spans give back every byte of the frame.
std::vector<std::uint8_t> spansBytes(const PixelRows& rows);

// The same spans with their pixels run-length coded, what the page asks for: a wide stroke is
// mostly one colour, and its megabytes become a few words a row. Every number 32-bit
// little-endian: the span count N and the N pairs as above; then the packet word count P and P
// words of packets, in span order, none crossing a span's end: a header (count << 1 | 1) and one
// pixel that repeats count times, or (count << 1) and count pixels as they are. A pixel is a
// word of straight-alpha R, G, B, A, R in the lowest byte.
std::vector<std::uint8_t> runsBytes(const PixelRows& rows);

}  // namespace hostsim
