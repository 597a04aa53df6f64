// Worker processes of a range render: forked from the set-up host, a share of the frames each,
// reporting to the parent over pipes; frames for a stream or a single encoder come back in the
// list's order through memory the parent shares with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/frame_pack.h"
#include "render/range_frames.h"

namespace hostsim::cli {

// What the parent does with each report, in the order it comes: pixels are the frame's packed
// bytes when the frames come back in order, else null.
using Take = std::function<void(const Outcome&, const std::uint8_t* pixels, std::size_t size)>;

// What a worker does besides rendering its share, each run in the worker: before its first frame,
// with each frame of a stream or video that does not come back to the parent (a chunked video's
// encoder), after its last frame (the encoder's end), and instead of that after a failure or a
// stop (the encoder stopped), as the worker exits without unwinding.
struct WorkerHooks {
    std::function<void(std::size_t worker)> start;
    std::function<void(Outcome&, World&)> frame;
    std::function<void()> finish;
    std::function<void()> abandon;
};

struct WorkerPlan {
    std::vector<Share> shares;  // one worker each
    // The frames come back to the parent in the list's order, packed in this order; the shares
    // must then take every shares.size()-th frame.
    bool ordered = false;
    PackedOrder order = PackedOrder::Rgba;
    WorkerHooks hooks;
};

// Runs the plan and hands every report to take. Throws Error with the first failure after every
// worker has stopped (a worker that ended badly is named), Stopped when a signal stopped it.
void renderInWorkers(const RangeJob& job, const FrameRenderer& render, const WorkerPlan& plan, const Take& take);

// The shares of jobs workers that take every jobs-th frame, worker w from frame w.
std::vector<Share> stridedShares(std::size_t frames, std::size_t jobs);

}  // namespace hostsim::cli
