// 8-bit RGBA images in and out of PNG files, bytes exactly as given, a row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pixel_rows.h"

namespace hostsim {

// The largest frame the host makes, and so the largest image it reads: bigger declared sizes are
// refused before anything is allocated for them.
constexpr int kLargestFrameSide = 30000;

// Straight-alpha RGBA, 4 bytes a pixel, rows width * 4 apart.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// An Image's rows; the encoder only reads them.
PixelRows rowsOf(const Image& image);

// How hard zlib works. Every setting decodes to the same pixels; they trade time for file size
// (README, Performance): fast is zlib level 1 run-length with the Up filter, default libpng's own
// defaults (zlib 6, adaptive filters), small zlib 9 with adaptive filters.
enum class PngCompression { Fast, Default, Small };
// "fast", "default" or "small". Throws Error naming the text.
PngCompression parsePngCompression(const std::string& text);

struct PngSize {
    int width = 0;
    int height = 0;
};
// The size a PNG declares, from its header alone. Throws Error naming the file: unreadable, not a
// PNG, or larger than kLargestFrameSide a side.
PngSize readPngSize(const std::string& path);

// Decodes any PNG (palette, grey, 16-bit and interlaced included) as 8-bit straight-alpha pixels
// into rows of any size, scaled by nearest neighbour: row pixel (x, y) takes image pixel
// (x * imageWidth / width, y * imageHeight / height). Rows are decoded one at a time, so an image
// larger than the rows is never held whole (interlaced images are, their passes need it), and a
// truncated file fails after writing only the rows it held. Throws Error naming the file.
void readPngInto(const std::string& path, const PixelRows& rows);
// The whole image as RGBA. Throws Error.
Image readPng(const std::string& path);

class FrameHasher;

// Encodes rows as an 8-bit RGBA PNG into an open file; name is for messages. Write errors are
// reported with the system's reason. Throws Error naming the file; the file is not closed. A
// hasher given takes the frame's RGBA rows as they are encoded (files/image_hash.h).
void encodePng(std::FILE* file, const PixelRows& rows, PngCompression compression, const std::string& name,
               FrameHasher* hasher = nullptr);
// Written through writeFileSafely: a file is whole or untouched, a stream gets the PNG. Throws Error.
void writePng(const std::string& path, const PixelRows& rows, PngCompression compression = PngCompression::Fast,
              FrameHasher* hasher = nullptr);
void writePng(const std::string& path, const Image& image, PngCompression compression = PngCompression::Fast);

}  // namespace hostsim
