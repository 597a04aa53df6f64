// One frame drawn into the host's buffer: the module draws in place, the bytes are put in frei0r's
// order where they lie.
#pragma once

#include <cstdint>

#include "frei0r/instance.h"

namespace frei0r {

// The effect at frame drawn into out (width x height, R, G, B, A), with in as the layer behind it
// when Composite Over Original is on; no input is a transparent one. in and out may be the same
// buffer. Throws hostsim::Error when the module cannot draw the frame.
void drawFrame(Instance& instance, const hostsim::Project& project, int frame, const std::uint32_t* in,
               std::uint32_t* out);

// out becomes in as it was before drawFrame (transparent black without an input).
void passThrough(const Instance& instance, const std::uint32_t* in, std::uint32_t* out);

// The module's A, R, G, B bytes turned into R, G, B, A, in place.
void argbToRgba(std::uint32_t* pixels, std::size_t count);

}  // namespace frei0r
