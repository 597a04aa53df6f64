// The frames a range render takes, kept as runs so that a million frames cost what ten do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "project/comp_time.h"

namespace hostsim {

// Frames in the order given, each once: runs of first, first + step, ... Indexing is a binary
// search over the runs, so neither the size of the range nor the place in it costs memory.
class FrameList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The i-th frame, i < size().
    int operator[](std::size_t i) const;
    // Whether frame is one of the list's: a look at each run.
    bool contains(int frame) const;
    // Every frame, for callers that want them all at once.
    std::vector<int> all() const;

    // Appends first, first + step, ... count frames.
    void addRun(long long first, long long count, int step);

private:
    struct Run {
        long long first, count;
        int step;
        std::size_t before;  // frames in the runs before this one
    };
    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

// What parseFrameList takes, as runs: each part's every-K-th frames less those an earlier part
// gave already, worked out on the parts' bounds rather than frame by frame.
FrameList parseFrames(const std::string& text, int every, const Timeline& timeline);

}  // namespace hostsim
