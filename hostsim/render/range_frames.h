// The frames one process of a range render takes: claimed, rendered, and written or handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "render/range_render.h"

namespace hostsim::cli {

// Claimed: another process held the frame's claim and put it in place. Unfinished: a process of
// another machine holds its claim and it is not in place yet.
enum class Kind : std::uint32_t { Written = 0, Exists = 1, Claimed = 2, Unfinished = 3, Failed = 10 };

// What became of one frame.
struct Outcome {
    Kind kind = Kind::Written;
    int frame = 0;
    double ms = 0;
    std::string file;  // Failed: the message
    std::string hash;  // only when the report shows hashes
    double renderMs = 0, writeMs = 0;  // the frame's render, and its PNG's encoding and writing
};

// The frames of the job's list one process renders: indices first, first + step, ... below end.
struct Share {
    std::size_t first = 0, step = 1, end = 0;
};

// A rendered frame for a stream or a video: the world, which the receiver may pack in place.
// A sequence's frames are written already and come with none.
using Emit = std::function<void(const Outcome&, World* pixels)>;

// Renders the share's frames in order and reports each through emit once it is done. Sequence
// frames are claimed (--skip-existing), checked, written with their hash taken in the encoder's
// pass when the report needs it. A frame another process holds the claim of is looked at again
// after the share: while a live process of this machine holds it, until it is in place (reported
// as claimed) or its claim is released or abandoned (then rendered here); one that a process of
// another machine holds, whose end cannot be watched from here, is reported unfinished unless it
// is in place by then. Throws what the render or the write throws, Stopped on a stop.
void renderShare(const RangeJob& job, const FrameRenderer& render, const Share& share, const Emit& emit);

// Whether the report shows frame hashes (--hash, --json).
inline bool hashesShown(const RangeJob& job) { return job.hash || job.json; }

}  // namespace hostsim::cli
