// What a range render tells the user as it goes and at its end: the progress line and the
// summary, counting only the frames rendered by this run (a resumed render skips the others).
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

#include "render/range_render.h"

namespace hostsim::cli {

// "frame 30 of 48, 4 jobs, 12.5 fps, 2 s left" on one terminal line (standard error), redrawn in
// place. The rate counts only the frames rendered, so frames skipped in no time neither raise it
// nor shorten the time left.
class ProgressLine {
public:
    ProgressLine(bool shown, int jobs) : shown_(shown), jobs_(jobs) {}
    void show(const FrameCounts& counts);
    // Ends the line, so what follows starts on a line of its own.
    void end();

private:
    bool shown_;
    int jobs_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();
};

// What a finished range render says: what it wrote ("wrote 48 frames to f_[####].png", with what
// it skipped; the video's kind, frames, size and rate; the frames streamed, on standard error),
// then "done: 48 frames in 2.06 s (23.3 fps), OUT": frames rendered now, the command's wall time
// and their rate. firstFile: the file of a one-frame render.
void printRangeSummary(const RangeJob& job, const FrameCounts& counts, const std::string& firstFile);
// The "done: ..." line of any render, a still's too: frames rendered, wall time, their rate, output.
std::string doneLine(long long frames, double wallSeconds, const std::string& output);

}  // namespace hostsim::cli
