// The content hash of a frame: XXH3-64 (libxxhash) of its straight RGBA bytes, rows top to bottom
// without padding, as 16 lowercase hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/png_io.h"

namespace hostsim {

constexpr const char* kFrameHashName = "XXH3-64";

std::string frameHash(const Image& image);
// The same hash of any bytes (a farm job's frozen project, a packed frame).
std::string contentHash(const void* data, std::size_t size);
// The same value for rows in either byte order (the host's ARGB rows are hashed as RGBA).
std::string frameHash(const PixelRows& rows);

// The frame hash taken a row at a time, for a pass that has each RGBA row at hand already (the
// PNG encoder's). Throws std::bad_alloc.
class FrameHasher {
public:
    FrameHasher();
    ~FrameHasher();
    FrameHasher(const FrameHasher&) = delete;
    FrameHasher& operator=(const FrameHasher&) = delete;

    void addRgba(const std::uint8_t* bytes, std::size_t size);
    // Every row of rows, turned into RGBA where they are the host's ARGB.
    void addRows(const PixelRows& rows);
    // The hash of everything added, as frameHash gives it.
    std::string text() const;

private:
    void* state_;
};

}  // namespace hostsim
